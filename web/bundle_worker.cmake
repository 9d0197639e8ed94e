# Writes the worker's whole source as the body of one function: the converter's WebAssembly,
# gzipped and in base64, its JavaScript module, then the worker's own script. The page makes its
# worker from that function's text, so no file is fetched (a page opened from the disk can fetch
# none). Base64 of gzipped bytes gzips to about their own size: the page costs little more than the
# gzipped binary.
#   cmake -DWASM_GZIP_BASE64=converter.wasm.gz.b64 -DCONVERTER=converter.js -DWORKER=worker.js
#         -DOUTPUT=worker-source.js -P bundle_worker.cmake
file(READ ${WASM_GZIP_BASE64} wasm)
file(READ ${CONVERTER} converter)
file(READ ${WORKER} worker)
file(WRITE ${OUTPUT} "// The page's worker: the converter, compiled from the program's core, and its driver.
function OvrixWorkerMain() {
const OvrixWasmGzip = '${wasm}';
${converter}
${worker}
}
const OvrixWorkerSource = '(' + OvrixWorkerMain.toString() + ')();';
")
