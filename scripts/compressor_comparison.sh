#!/usr/bin/env bash
# Times the text compressor against lz-string's compressToUTF16 (the same 15-bit stream) on the same
# inputs in one run, both ways, and prints how many times faster ours is: 1 M units of screenplay text,
# and 1 M units of already compressed text (what a backup of compressed scripts holds). lz-string is
# installed into a scratch folder for the measurement only. Needs node and npm, and a bench build:
# make bench (or BENCH=path/to/text_compressor_bench). The machine should be otherwise idle; medians of 7.
#   scripts/compressor_comparison.sh
set -euo pipefail
bench=$(realpath "${BENCH:-build-bench/bench/text_compressor_bench}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
npm install --silent --no-audit --no-fund lz-string@1.5.0 >/dev/null
cat > measure.js <<'JS'
const fs = require('fs');
const LZ = require('lz-string');
let seed = 20240611;
const below = n => { seed ^= seed << 13; seed >>>= 0; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0; return seed % n; };
const pick = a => a[below(a.length)];
const words = ("the a door opens slowly she he looks at him her rain against window nothing and then turns away " +
  "light phone rings silence I you don't know what we should do now — never again coffee crème street car stops " +
  "beat quietly laughs walks into room table letter gun hand shaking outside train arrives station why here").split(' ');
const names = ["MARA", "JONAS", "ÉLODIE", "DETECTIVE RUIZ", "THE STRANGER", "MARA (V.O.)", "JONAS (CONT'D)"];
const places = ["KITCHEN", "ROOFTOP", "CAFÉ TERRACE", "POLICE STATION - INTERROGATION ROOM", "HIGHWAY"];
const times = ["DAY", "NIGHT", "LATER", "CONTINUOUS", "MOMENTS LATER", "DAWN"];
function paragraph(sentences) {
  let t = '';
  for (let s = 0; s < sentences; s++) {
    const n = 4 + below(12);
    for (let w = 0; w < n; w++) {
      let x = pick(words);
      if (w === 0) x = x[0].toUpperCase() + x.slice(1);
      t += x + (w + 1 < n ? ' ' : '. ');
    }
  }
  return t;
}
function screenplay(length) {
  let t = '', scene = 0;
  while (t.length < length) {
    t += `${++scene}. ${below(3) ? 'INT.' : 'EXT.'} ${pick(places)} - ${pick(times)}\n\n` + paragraph(2 + below(3)) + '\n\n';
    for (let i = 2 + below(6); i > 0; i--) {
      t += '                    ' + pick(names) + '\n';
      if (below(5) === 0) t += '               (' + pick(words) + ')\n';
      t += '          ' + paragraph(1 + below(2)) + '\n\n';
    }
  }
  return t.slice(0, length);
}
function median(f, x) {
  const runs = [];
  for (let i = 0; i < 7; i++) { const a = process.hrtime.bigint(); f(x); runs.push(Number(process.hrtime.bigint() - a) / 1e6); }
  return runs.sort((a, b) => a - b)[3];
}
const inputs = {text: screenplay(1 << 20), compressed: LZ.compressToUTF16(screenplay(12e6)).slice(0, 1 << 20)};
const medians = {};
for (const [name, input] of Object.entries(inputs)) {
  fs.writeFileSync(`${name}.txt`, input);
  const coded = LZ.compressToUTF16(input);
  medians[`BM_CompressFile/${name}.txt`] = median(LZ.compressToUTF16, input);
  medians[`BM_DecompressFile/${name}.txt`] = median(LZ.decompressFromUTF16, coded);
}
fs.writeFileSync('lz-string.json', JSON.stringify(medians));
JS
cat > report.js <<'JS'
const fs = require('fs');
const lz = JSON.parse(fs.readFileSync('lz-string.json'));
const ours = JSON.parse(fs.readFileSync('ours.json')).benchmarks.filter(b => b.aggregate_name === 'median');
for (const b of ours) {
  const name = b.run_name;
  const ms = b.real_time;
  console.log(`${name.padEnd(32)} lz-string ${lz[name].toFixed(1).padStart(8)} ms   ours ${ms.toFixed(2).padStart(8)} ms   ` +
              `${(lz[name] / ms).toFixed(1)}x   (${(b.bytes_per_second / 1e6).toFixed(1)} MB/s of UTF-8)`);
}
JS
node measure.js
LUMORA_BENCH_TEXTS="$scratch/text.txt:$scratch/compressed.txt" "$bench" --benchmark_filter=File \
  --benchmark_repetitions=7 --benchmark_report_aggregates_only=true --benchmark_out="$scratch/ours.json" \
  --benchmark_out_format=json >/dev/null 2>&1
node report.js
