// Runs RUN.BAT under DOSBox-X, headless, on one emulated processor.
// Usage: node run_batch.js CPUTYPE FOLDER
//
// Every file of FOLDER is on drive C:, the current drive. The batch's last line
// must print "[[end of batch]]"; then the console text goes to
// FOLDER/console.txt and every file is written back as the batch left it.
// Exit status 0 once the batch has ended, 1 when the emulator failed or the
// batch did not end within a minute, 2 for a usage error.
"use strict";

const fs = require("fs");
const path = require("path");

const endOfBatch = "[[end of batch]]";
const timeLimitMs = 60000;

function usage(reason) {
  process.stderr.write(`run_batch.js: ${reason}\nUsage: node run_batch.js CPUTYPE FOLDER\n`);
  process.exit(2);
}

const [cpuType, folder] = process.argv.slice(2);
if (!cpuType || !folder || process.argv.length !== 4)
  usage("needs a processor type and a folder");
if (!/^[0-9a-z_]+$/.test(cpuType))
  usage(`not a processor type: ${cpuType}`);

// The package's WebAssembly build of DOSBox-X, from this folder's lock file.
const dist = path.join(__dirname, "node_modules", "emulators", "dist");
if (!fs.existsSync(path.join(dist, "wdosbox-x.wasm"))) {
  process.stderr.write(`run_batch.js: no DOSBox-X in ${dist}: run scripts/install-deps test\n`);
  process.exit(1);
}
require(path.join(dist, "emulators.js"));
const emulators = global.emulators;
emulators.pathPrefix = dist + "/";

// core=normal: the interpreting core, which models each processor type's
// FLAGS; the dynamic core would run a 386 whatever the type.
const config = [
  "[dosbox]", "memsize=4",
  "[cpu]", `cputype=${cpuType}`, "core=normal", "cycles=max",
  "[autoexec]", "mount c .", "c:", "RUN.BAT", "",
].join("\n");

function fail(reason, consoleText) {
  fs.writeFileSync(path.join(folder, "console.txt"), consoleText);
  process.stderr.write(`run_batch.js: ${reason}\n`);
  process.exit(1);
}

async function main() {
  const names = fs.readdirSync(folder).filter((name) => fs.statSync(path.join(folder, name)).isFile());
  // A copy of each file: the emulator takes the whole ArrayBuffer under a
  // view, and Node's small buffers share one.
  const files = names.map((name) => ({
    path: name,
    contents: new Uint8Array(fs.readFileSync(path.join(folder, name))),
  }));
  const ci = await emulators.dosboxXNode([{ dosboxConf: config, jsdosConf: { version: "8.4.2" } }, ...files]);

  let consoleText = "";
  let ended = false;
  const timer = setTimeout(() => fail(`the batch did not end within ${timeLimitMs / 1000} s`, consoleText),
                           timeLimitMs);
  ci.events().onMessage((type, ...message) => {
    if (type === "error")
      process.stderr.write(`DOSBox-X: ${message.join(" ")}\n`);
  });
  ci.events().onStdout(async (text) => {
    consoleText += text;
    if (ended || !consoleText.includes(endOfBatch))
      return;
    ended = true;
    clearTimeout(timer);
    for (const name of names)
      fs.writeFileSync(path.join(folder, name), await ci.fsReadFile(name));
    fs.writeFileSync(path.join(folder, "console.txt"), consoleText);
    await ci.exit();
    process.exit(0);
  });
}

main().catch((error) => fail(`DOSBox-X failed: ${error}`, ""));
