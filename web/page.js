// The page: what the window does, with the work in a worker. The worker is made from its source text
// (worker-source.js) rather than from a file, so that the page also works opened from the disk, where
// a browser starts no worker from a file.
/* global OvrixWorkerSource */
'use strict';

// The longest the worker may spend on one picture before it is stopped; ?limit=MILLISECONDS sets another.
const TimeLimit = Number(new URLSearchParams(location.search).get('limit')) || 30000;
const ButtonFace = [212, 208, 200];

const $ = (id) => document.getElementById(id);
const box = $('box');
const preview = $('preview');
const loadButton = $('load');
const convertButton = $('convert');
const fileInput = $('file');
const deviceList = $('device');
const profileButton = $('load-profile');
const profileInput = $('profile');
const message = $('message');
const placementInputs = [...document.querySelectorAll('input[name="placement"]')];

// Every choice, as the box last showed it (`shown`) and as the controls now ask for it (`wanted`).
// The picture is its name and its file (a Blob: the browser keeps the bytes, the worker reads them).
const Defaults = { placement: 0, rotation: 0, flipHorizontal: false, flipVertical: false, offsetX: 0, offsetY: 0,
                   background: 'face', brightness: 0, contrast: 0, gamma: 1, colours: 'truncate', deviceColours: false,
                   autoOrient: false, device: 0 };
let picture = null;
let shown = { ...Defaults };
let wanted = { ...Defaults };
let nextPicture = 1;
// The devices in the list: the built-in ones as the converter names them, then each profile loaded
// (its file kept, a Blob, so that a fresh worker reads it again). `device` in the choices is an index.
const devices = [{ name: 'ovrix', width: 176, height: 132, pixel: 'rgb332', fileSize: 23552,
                   description: "the logo's own device" }];
let nextProfile = 1;

// Commands wait for the worker in the order they were asked for; none is dropped. A change of the
// choices asked for while one is still waiting joins it.
const queue = [];
let working = false;
let showWaiting = false;

let worker = null;
let pending = null; // { id, resolve, reject, timer }
let nextId = 1;

// The choices as convert's options, only those that differ from the defaults.
function framingWords(choices) {
    const words = [];
    if (choices.autoOrient)
        words.push('--auto-orient');
    if (choices.offsetX || choices.offsetY)
        words.push('--offset', `${choices.offsetX},${choices.offsetY}`);
    if (choices.rotation)
        words.push('--rotate', String(choices.rotation));
    if (choices.flipHorizontal)
        words.push('--flip', 'h');
    if (choices.flipVertical)
        words.push('--flip', 'v');
    if (choices.background !== 'face')
        words.push('--background', choices.background);
    for (const name of ['brightness', 'contrast', 'gamma'])
        if (choices[name] !== Defaults[name])
            words.push('--' + name, String(choices[name]));
    return words;
}

function fill(canvas, rgb) {
    const context = canvas.getContext('2d');
    context.fillStyle = `rgb(${rgb.join(',')})`;
    context.fillRect(0, 0, canvas.width, canvas.height);
}

// What a request says of the device: a built-in one by name, a profile by its file.
function deviceRequest(index) {
    const device = devices[index];
    return device.profile ? { profile: device.profile } : { name: device.name };
}

// The canvas takes the device's size, pixel for pixel; CSS lets a wide one shrink to the page's width.
// The logo's own size keeps the page's own layout. True when the size changed (the canvas is cleared).
function sizeCanvas(canvas, device) {
    if (canvas.width === device.width && canvas.height === device.height)
        return false;
    canvas.width = device.width;
    canvas.height = device.height;
    const own = device.width === 176 && device.height === 132;
    // The border outside the pixels: the page's boxes are sized border and all.
    canvas.style.width = own ? '' : `${device.width + 2}px`;
    canvas.style.height = own ? '' : 'auto';
    return true;
}

function paint(canvas, rgba, device) {
    sizeCanvas(canvas, device);
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), device.width, device.height),
                                         0, 0);
}

function deviceText(device) {
    return `${device.name} — ${device.width} × ${device.height}, ${device.pixel}` +
        (device.profile ? ` (${device.profile.name})` : '');
}

function addDeviceOption(index) {
    const option = document.createElement('option');
    option.value = String(index);
    option.textContent = deviceText(devices[index]);
    option.title = devices[index].description;
    deviceList.append(option);
}

function say(text, isError) {
    message.textContent = text;
    message.classList.toggle('error', Boolean(isError));
    message.setAttribute('role', isError ? 'alert' : 'status');
}

function startWorker() {
    const url = URL.createObjectURL(new Blob([OvrixWorkerSource], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => {
        const reply = event.data;
        if (!pending || reply.id !== pending.id)
            return;
        if (reply.started) {
            pending.timer = setTimeout(() => fail(`Stopped: the picture took longer than ${TimeLimit / 1000} ` +
                                                  'seconds. The page is ready for another picture.'), TimeLimit);
            return;
        }
        const { resolve, reject, timer } = pending;
        clearTimeout(timer);
        pending = null;
        if (reply.failed) {
            // A module that failed may be in no state to go on: the next request gets a fresh one.
            worker.terminate();
            startWorker();
            reject(new Error(`The converter failed: ${reply.failed}`));
        } else {
            resolve(reply);
        }
    };
    worker.onerror = (event) => {
        event.preventDefault();
        fail(`The converter stopped unexpectedly (${event.message || 'no reason given'}). The page is ready again.`);
    };
}

// Stops the worker of the request in progress and starts a fresh one; the request fails with `text`.
function fail(text) {
    worker.terminate();
    startWorker();
    if (pending) {
        const { reject, timer } = pending;
        clearTimeout(timer);
        pending = null;
        reject(new Error(text));
    }
}

function ask(request) {
    return new Promise((resolve, reject) => {
        const id = nextId++;
        pending = { id, resolve, reject, timer: null };
        worker.postMessage({ ...request, id });
    });
}

// While the worker is busy the controls say so but keep the keyboard's focus: a disabled control
// would drop it. A command asked for meanwhile waits its turn.
function setBusy(busy) {
    document.body.classList.toggle('busy', busy);
    document.body.setAttribute('aria-busy', String(busy));
    for (const button of [loadButton, convertButton, profileButton])
        button.setAttribute('aria-disabled', String(busy));
    convertButton.disabled = !picture;
}

function run(work) {
    queue.push(work);
    if (!working)
        runQueue();
}

async function runQueue() {
    working = true;
    setBusy(true);
    while (queue.length) {
        try {
            await queue.shift()();
        } catch (error) {
            say(error.message, true);
            showControls(shown);
        }
        convertButton.disabled = !picture;
        // How many commands have finished: what a test waits for.
        document.body.dataset.done = String(Number(document.body.dataset.done || 0) + 1);
    }
    working = false;
    setBusy(false);
}

// The name a file is read under: its own, unless it is none a file can have.
function fileName(name, fallback) {
    return !name || name === '.' || name === '..' || name === '-' ? fallback : name;
}

function pictureName(name) {
    return fileName(name, 'picture');
}

// Shows `candidate` in the box with `choices`, reading it afresh when `load`. What was refused leaves
// the box, the picture and the controls as they were.
async function show(candidate, choices, load) {
    const started = performance.now();
    if (load)
        say(`Reading ${candidate.name}…`);
    const result = await ask({ type: 'show', picture: candidate, load, placement: choices.placement,
                               framing: framingWords(choices), deviceColours: choices.deviceColours,
                               colours: choices.colours, device: deviceRequest(choices.device) });
    if (!result.shown) {
        say(result.message, true);
        wanted = { ...shown };
        showControls(shown);
        return false;
    }
    paint(box, result.box, result.device);
    // Another device: the preview waits for its logo.
    const otherDevice = choices.device !== shown.device;
    if (otherDevice) {
        sizeCanvas(preview, result.device);
        fill(preview, ButtonFace);
        preview.setAttribute('aria-label', 'Preview, nothing converted yet');
    }
    picture = candidate;
    shown = { ...choices };
    // A picture that failed to decode stays in the box as far as it decoded, as in the window, and is
    // saved as the box shows it. Read again for another device's box, it may decode as far as that needs.
    if (candidate && (result.message || otherDevice))
        candidate.failed = Boolean(result.message);
    box.setAttribute('aria-label', candidate && result.covered ? `Image box showing ${candidate.name}` : 'Image box, empty');
    if (result.message)
        say(result.message, true);
    else if (load && result.warnings)
        say(result.warnings);
    else if (load)
        say(`${candidate.name} is in the box.`);
    // The time from the picture's arrival to the box painted, and the worker's share: for benchmarks.
    box.dataset.milliseconds = String(performance.now() - started);
    box.dataset.workerMilliseconds = String(result.milliseconds);
    return true;
}

function loadFile(file, fallbackName) {
    const candidate = { serial: nextPicture++, name: pictureName(file.name || fallbackName), file };
    run(() => {
        // A new picture starts at the placement's own position.
        Object.assign(wanted, { offsetX: 0, offsetY: 0 });
        return show(candidate, { ...wanted }, true);
    });
}

// A change of the choices: the box shows it as soon as the worker is free.
function change(update) {
    Object.assign(wanted, update);
    showControls(wanted);
    if (showWaiting)
        return;
    showWaiting = true;
    run(() => {
        showWaiting = false;
        return show(picture, { ...wanted }, false);
    });
}

// A flip mirrors the box as it shows the picture now: turned a quarter, that is the picture's other
// axis (convert flips the picture before it turns it).
function flip(leftToRight) {
    const name = leftToRight === (wanted.rotation % 180 === 0) ? 'flipHorizontal' : 'flipVertical';
    change({ [name]: !wanted[name] });
}

function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function convertAndSave() {
    if (!picture)
        return;
    const started = performance.now();
    say('Converting…');
    const result = await ask({ type: 'convert', picture, placement: shown.placement, framing: framingWords(shown),
                               format: $('format').value, colours: shown.colours, asShown: Boolean(picture.failed),
                               device: deviceRequest(shown.device) });
    if (result.status !== 0) {
        say(result.message || 'The picture could not be converted.', true);
        return;
    }
    paint(preview, result.preview, result.device);
    preview.setAttribute('aria-label', `Preview of the logo of ${picture.name}`);
    download(result.fileName, result.file);
    preview.dataset.milliseconds = String(performance.now() - started);
    preview.dataset.workerMilliseconds = String(result.milliseconds);
    // What the picture lacks, as convert says it, under the news.
    say(`Saved ${result.fileName}.` + (result.message ? '\n' + result.message : ''));
}

// The controls set to `choices`.
function showControls(choices) {
    placementInputs[choices.placement].checked = true;
    const named = ['face', 'black', 'white'].includes(choices.background);
    $('background').value = named ? choices.background : 'other';
    $('other-colour-label').hidden = named;
    if (!named)
        $('other-colour').value = choices.background;
    for (const name of ['brightness', 'contrast', 'gamma']) {
        $(name).value = String(choices[name]);
        $(name + '-value').value = String(choices[name]);
    }
    // Dither Colours is the Dither choice, checked or not.
    $('dither').checked = choices.colours === 'dither';
    $('colours').value = choices.colours;
    $('device-colours').checked = choices.deviceColours;
    $('auto-orient').checked = choices.autoOrient;
    deviceList.value = String(choices.device);
    const device = devices[choices.device];
    $('device-about').textContent = `${device.description}; ${device.fileSize.toLocaleString('en')} bytes a logo.`;
}

// A device profile file, read as convert reads one: refused, its message says why and the device stays
// as it was; accepted, it joins the list and is chosen.
function loadProfile(file) {
    const profile = { serial: nextProfile++, name: fileName(file.name, 'profile.toml'), file };
    run(async () => {
        say(`Reading ${profile.name}…`);
        const reply = await ask({ type: 'device', device: { profile } });
        if (reply.message) {
            say(reply.message, true);
            return;
        }
        devices.push({ ...reply.device, profile });
        addDeviceOption(devices.length - 1);
        Object.assign(wanted, { device: devices.length - 1 });
        showControls(wanted);
        if (await show(picture, { ...wanted }, false) && !message.classList.contains('error'))
            say(`${deviceText(devices[shown.device])} is the device.`);
    });
}

loadButton.addEventListener('click', () => fileInput.click());
fileInput.addEventListener('change', () => {
    const file = fileInput.files[0];
    fileInput.value = '';
    if (file)
        loadFile(file);
});
convertButton.addEventListener('click', () => run(convertAndSave));
deviceList.addEventListener('change', () => change({ device: Number(deviceList.value) }));
profileButton.addEventListener('click', () => profileInput.click());
profileInput.addEventListener('change', () => {
    const file = profileInput.files[0];
    profileInput.value = '';
    if (file)
        loadProfile(file);
});

for (const input of placementInputs)
    input.addEventListener('change', () => change({ placement: Number(input.value) }));
$('reset-position').addEventListener('click', () => change({ offsetX: 0, offsetY: 0 }));
$('rotate-right').addEventListener('click', () => change({ rotation: (wanted.rotation + 90) % 360 }));
$('rotate-left').addEventListener('click', () => change({ rotation: (wanted.rotation + 270) % 360 }));
$('flip-horizontal').addEventListener('click', () => flip(true));
$('flip-vertical').addEventListener('click', () => flip(false));
$('background').addEventListener('change', () => {
    const value = $('background').value;
    change({ background: value === 'other' ? $('other-colour').value : value });
    if (value === 'other')
        $('other-colour').focus();
});
$('other-colour').addEventListener('change', () => change({ background: $('other-colour').value }));
for (const name of ['brightness', 'contrast', 'gamma']) {
    const slider = $(name), field = $(name + '-value');
    slider.addEventListener('input', () => change({ [name]: Number(slider.value) }));
    field.addEventListener('change', () => {
        const value = Number(field.value);
        if (field.value === '' || Number.isNaN(value))
            return showControls(wanted);
        change({ [name]: Math.min(Number(field.max), Math.max(Number(field.min), value)) });
    });
}
$('reset-colours').addEventListener('click', () => change({ brightness: 0, contrast: 0, gamma: 1 }));
$('dither').addEventListener('change', () => change({ colours: $('dither').checked ? 'dither' : 'truncate' }));
$('colours').addEventListener('change', () => change({ colours: $('colours').value }));
$('auto-orient').addEventListener('change', () => change({ autoOrient: $('auto-orient').checked }));
$('device-colours').addEventListener('change', () => change({ deviceColours: $('device-colours').checked }));

// Moving the picture: a drag in the box, or the arrow keys on it (one pixel, ten with Shift).
let drag = null;
box.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !picture)
        return;
    box.setPointerCapture(event.pointerId);
    drag = { x: event.clientX, y: event.clientY, offsetX: wanted.offsetX, offsetY: wanted.offsetY };
    event.preventDefault();
});
box.addEventListener('pointermove', (event) => {
    if (!drag)
        return;
    // Box pixels per CSS pixel, whatever the zoom.
    const scale = box.width / box.getBoundingClientRect().width;
    const offsetX = drag.offsetX + Math.round((event.clientX - drag.x) * scale);
    const offsetY = drag.offsetY + Math.round((event.clientY - drag.y) * scale);
    if (offsetX !== wanted.offsetX || offsetY !== wanted.offsetY)
        change({ offsetX, offsetY });
});
for (const end of ['pointerup', 'pointercancel'])
    box.addEventListener(end, () => {
        drag = null;
    });
const Arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
box.addEventListener('keydown', (event) => {
    const arrow = Arrows[event.key];
    if (!arrow || !picture || event.altKey || event.ctrlKey || event.metaKey)
        return;
    event.preventDefault();
    const step = event.shiftKey ? 10 : 1;
    change({ offsetX: wanted.offsetX + arrow[0] * step, offsetY: wanted.offsetY + arrow[1] * step });
});

// A dropped file, or a pasted one (a copied file, or picture data, named by its type).
document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget)
        document.body.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file)
        loadFile(file);
});
const PastedExtensions = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/bmp': 'bmp', 'image/x-icon': 'ico',
                           'image/vnd.microsoft.icon': 'ico', 'image/gif': 'gif', 'image/webp': 'webp',
                           'image/tiff': 'tif', 'image/svg+xml': 'svg' };
document.addEventListener('paste', (event) => {
    const items = event.clipboardData ? [...event.clipboardData.items] : [];
    const item = items.find((i) => i.kind === 'file');
    if (!item)
        return;
    event.preventDefault();
    const file = item.getAsFile();
    const extension = PastedExtensions[item.type] || (item.type.split('/')[1] || 'bin');
    loadFile(file, `pasted.${extension}`);
});

fill(box, ButtonFace);
fill(preview, ButtonFace);
showControls(wanted);
startWorker();
// The kinds the page reads, as its converter tells them; the first command in the queue.
run(() => ask({ type: 'kinds' }).then((reply) => {
    $('kinds').textContent = `Reads ${reply.kinds} pictures; ${reply.desktopKinds} need the desktop program.`;
    // The built-in devices, in the converter's order; the logo's own first, as the page started.
    devices.splice(0, devices.length, ...reply.devices);
    deviceList.replaceChildren();
    devices.forEach((device, index) => addDeviceOption(index));
    showControls(wanted);
}, () => {}).finally(() => {
    document.body.dataset.ready = 'true';
}));
