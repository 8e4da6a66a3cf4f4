// A stand-in for the ruff command line built on the real ruff engine compiled to
// WebAssembly (npm's @astral-sh/ruff-wasm-nodejs, folder given in RUFF_WASM_MODULE). It
// answers `ruff check --output-format=json FILE` with the JSON list the command line
// prints: one object per diagnostic, its position under "location", columns counted in
// characters.
'use strict';
const fs = require('fs');
const ruff = require(process.env.RUFF_WASM_MODULE);

const args = process.argv.slice(2);
if (args.length !== 3 || args[0] !== 'check' || args[1] !== '--output-format=json') {
    process.stderr.write('usage: ruff check --output-format=json FILE\n');
    process.exit(2);
}
const file = args[2];
const workspace = new ruff.Workspace(ruff.Workspace.defaultSettings(), ruff.PositionEncoding.Utf32);
const diagnostics = workspace.check(fs.readFileSync(file, 'utf8'));
const report = diagnostics.map((d) => ({
    code: d.code,
    message: d.message,
    location: d.start_location,
    end_location: d.end_location,
    filename: file,
    fix: d.fix,
}));
process.stdout.write(JSON.stringify(report, null, 2) + '\n');
process.exit(report.length ? 1 : 0);
