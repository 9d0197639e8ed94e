// The page's worker: the converter module (compiled from the program's own core) runs here, so that
// the page never freezes. Each request carries the picture's file (a Blob) and every choice, so a
// worker started afresh (after the page stopped one that took too long) needs nothing from the one
// before.
/* global OvrixConverter, OvrixWasmGzip */
'use strict';

// The module's WebAssembly, from the gzipped bytes in base64 that this worker's source carries.
async function wasmBinary() {
    const gzipped = Uint8Array.from(atob(OvrixWasmGzip), (c) => c.charCodeAt(0));
    const stream = new Blob([gzipped]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

let messages = [];
const ready = wasmBinary().then((binary) => OvrixConverter({
    wasmBinary: binary,
    print: () => {},
    printErr: (text) => messages.push(text),
}));

const PictureFolder = '/picture';
const LogoFolder = '/logo';
const ProfileFolder = '/profile';

function emptyFolder(M, folder) {
    for (const name of M.FS.readdir(folder))
        if (name !== '.' && name !== '..')
            M.FS.unlink(folder + '/' + name);
}

// The picture as a file of its own name, as the desktop reads it: the browser's file itself, of
// which the reader reads only the parts it asks for (a JPEG's rows down to the box's last, a bitmap's
// rows in the box), as the desktop reads the file on its disk. True when the picture is new here.
let current = 0;
function putPicture(M, picture) {
    if (!picture || picture.serial === current)
        return false;
    if (current)
        M.FS.unmount(PictureFolder);
    current = 0;
    M.FS.mount(M.FS.filesystems.WORKERFS, { blobs: [{ name: picture.name, data: picture.file }] }, PictureFolder);
    current = picture.serial;
    return true;
}

// The device each request names: a built-in one by its name, or a profile file (a Blob) the page
// holds, read as convert reads a profile file. Set only when it differs from the last; `device` is
// what the module says of the one in effect.
let currentDevice = 'ovrix';
let device = null;
let currentProfile = 0;
function deviceOf(line) {
    const [name, width, height, pixel, fileSize, description] = line.split('\t');
    return { name, width: Number(width), height: Number(height), pixel, fileSize: Number(fileSize), description };
}
function useDevice(M, wanted) {
    const key = wanted.profile ? `profile ${wanted.profile.serial}` : wanted.name;
    if (key === currentDevice && device)
        return { device };
    let path = '';
    if (wanted.profile) {
        if (currentProfile)
            M.FS.unmount(ProfileFolder);
        currentProfile = 0;
        M.FS.mount(M.FS.filesystems.WORKERFS, { blobs: [{ name: wanted.profile.name, data: wanted.profile.file }] },
                   ProfileFolder);
        currentProfile = wanted.profile.serial;
        path = wanted.profile.name;
        M.FS.chdir(ProfileFolder);
    }
    const done = M.ccall('ovrix_device', 'number', ['string', 'string'], [wanted.name || '', path]);
    if (!done)
        return { message: M.UTF8ToString(M.ccall('ovrix_message', 'number', [], [])) };
    currentDevice = key;
    device = deviceOf(M.UTF8ToString(M.ccall('ovrix_device_line', 'number', [], [])));
    return { device };
}

// Each read of the browser's file is a round trip to the browser that costs milliseconds whatever its
// size, and the readers read in blocks of tens of kilobytes: the file is read in pieces of 256 KB
// (about what a large JPEG's rows down to the box take), twice as large each time the reading goes
// on where the last piece ended, and the last piece is kept for the reads that follow (the box
// again, or convert after it).
const Piece = 256 * 1024;
function readInPieces(M) {
    M.FS.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
        const node = stream.node;
        if (position >= node.size)
            return 0;
        const end = Math.min(node.size, position + length);
        let piece = node.piece;
        if (!piece || position < piece.start || end > piece.start + piece.bytes.length) {
            const goesOn = piece && position === piece.start + piece.bytes.length;
            const stop = Math.min(node.size, Math.max(end, position + (goesOn ? 2 * piece.bytes.length : Piece)));
            const bytes = new FileReaderSync().readAsArrayBuffer(node.contents.slice(position, stop));
            piece = node.piece = { start: position, bytes: new Uint8Array(bytes) };
        }
        buffer.set(piece.bytes.subarray(position - piece.start, end - piece.start), offset);
        return end - position;
    };
}

// Calls `name` with the words as a C array of strings, then the other arguments.
function withWords(M, words, call) {
    const pointers = words.map((word) => {
        const size = M.lengthBytesUTF8(word) + 1;
        const at = M._malloc(size);
        M.stringToUTF8(word, at, size);
        return at;
    });
    const array = M._malloc(4 * (pointers.length + 1));
    pointers.forEach((at, i) => M.setValue(array + 4 * i, at, 'i32'));
    M.setValue(array + 4 * pointers.length, 0, 'i32');
    try {
        return call(array, pointers.length);
    } finally {
        pointers.forEach((at) => M._free(at));
        M._free(array);
    }
}

function show(M, request, fresh) {
    const path = request.picture ? request.picture.name : '';
    messages = [];
    const shown = withWords(M, request.framing, (words, count) =>
        M.ccall('ovrix_show', 'number', ['string', 'number', 'number', 'number', 'number', 'number', 'string'],
                [path, fresh ? 1 : 0, request.placement, count, words, request.deviceColours ? 1 : 0,
                 request.colours]));
    const message = M.UTF8ToString(M.ccall('ovrix_message', 'number', [], []));
    const result = { shown: shown === 1, message, warnings: messages.join('\n') };
    if (result.shown) {
        const at = M.ccall('ovrix_box', 'number', [], []);
        result.box = M.HEAPU8.slice(at, at + device.width * device.height * 4).buffer;
        result.device = device;
        result.covered = M.ccall('ovrix_covered', 'number', [], []) === 1;
    }
    return result;
}

// A picture that failed to decode, which convert refuses, is saved as the box shows it, as the window
// saves it, under the name convert would give its logo.
function convertShown(M, request) {
    const name = request.picture.name;
    const status = withWords(M, request.framing, (words, count) =>
        M.ccall('ovrix_convert_shown', 'number',
                ['string', 'number', 'number', 'number', 'string', 'string', 'string'],
                [name, request.placement, count, words, request.colours, request.format, LogoFolder]));
    const message = status === 0 ? '' : M.UTF8ToString(M.ccall('ovrix_message', 'number', [], []));
    return { status, message: message && `${name}: ${message}` };
}

// Converts the picture with the page's choices as convert's options would give them, the logo written
// into an empty folder: the file there is what convert names and writes.
function convert(M, request) {
    emptyFolder(M, LogoFolder);
    if (request.asShown)
        return finishConvert(M, convertShown(M, request));
    messages = [];
    const status = withWords(M, request.framing, (words, count) =>
        M.ccall('ovrix_convert', 'number',
                ['string', 'number', 'number', 'number', 'string', 'string', 'string'],
                [request.picture.name, request.placement, count, words, request.colours, request.format,
                 LogoFolder]));
    return finishConvert(M, { status, message: messages.join('\n') });
}

// The file written and the preview, when the logo was made.
function finishConvert(M, result) {
    if (result.status === 0) {
        const written = M.FS.readdir(LogoFolder).filter((name) => name !== '.' && name !== '..');
        result.fileName = written[0];
        result.file = M.FS.readFile(LogoFolder + '/' + written[0]).buffer;
        const at = M.ccall('ovrix_preview', 'number', [], []);
        result.preview = M.HEAPU8.slice(at, at + device.width * device.height * 4).buffer;
        result.device = device;
    }
    return result;
}

// The page's time limit runs from the 'started' reply: the module's own start is not the picture's.
onmessage = async (event) => {
    const request = event.data;
    let result;
    try {
        const M = await ready;
        postMessage({ id: request.id, started: true });
        for (const folder of [PictureFolder, LogoFolder, ProfileFolder])
            if (!M.FS.analyzePath(folder).exists)
                M.FS.mkdir(folder);
        readInPieces(M);
        if (request.type === 'kinds') {
            const list = (desktopOnly) => M.UTF8ToString(M.ccall('ovrix_kinds', 'number', ['number'], [desktopOnly]));
            const devices = M.UTF8ToString(M.ccall('ovrix_devices', 'number', [], [])).split('\n').filter(Boolean)
                .map(deviceOf);
            postMessage({ id: request.id, kinds: list(0), desktopKinds: list(1), devices });
            return;
        }
        const started = performance.now();
        const chosen = useDevice(M, request.device || { name: 'ovrix' });
        if (request.type === 'device' || chosen.message) {
            postMessage({ id: request.id, shown: false, status: 1, ...chosen });
            return;
        }
        const fresh = putPicture(M, request.picture);
        M.FS.chdir(PictureFolder);
        result = request.type === 'show' ? show(M, request, fresh || request.load) : convert(M, request);
        result.milliseconds = performance.now() - started;
    } catch (error) {
        result = { failed: String(error && error.message || error) };
    }
    result.id = request.id;
    postMessage(result, [result.box, result.file, result.preview].filter(Boolean));
};
