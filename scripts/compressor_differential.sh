#!/usr/bin/env bash
# Checks the text compressor against lz-string's compressToUTF16, which writes the same 15-bit stream,
# on generated inputs: for each one our coded text must equal lz-string's unit for unit, and our
# decoder must give back the input from lz-string's coded text. Inputs are kept as UTF-16LE so that
# lone surrogates reach both sides unchanged.
#
# Needs node, npm, g++ and Qt 6 Core (pkg-config); lz-string is installed into a scratch folder and the
# coder is compiled from this tree's source, so no build folder is needed.
#   scripts/compressor_differential.sh [cases] [seed]      (default 300 cases, seed 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cases=${1:-300}
seed=${2:-1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
npm install --silent --no-audit --no-fund lz-string@1.5.0 >/dev/null

cat > check.cpp <<'CPP'
#include "storage/text_compressor.h"

#include <QFile>

#include <cstdio>

static QString readUnits(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    return text;
}

int main(int argc, char** argv)
{
    int passed = 0;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QString input = readUnits(name + ".in");
        const QString reference = readUnits(name + ".lz");
        const QString coded = lumora::TextCompressor::compress(input);
        const bool sameStream = coded == reference;
        const bool decodes = lumora::TextCompressor::decompress(reference) == input;
        if (sameStream && decodes) {
            ++passed;
            continue;
        }
        ++failed;
        qsizetype at = 0;
        while (at < coded.size() && at < reference.size() && coded[at] == reference[at])
            ++at;
        std::printf("FAIL %s (%lld units):%s%s first difference at unit %lld of %lld/%lld\n", argv[i],
                    (long long)input.size(), sameStream ? "" : " stream differs", decodes ? "" : " decode differs",
                    (long long)at, (long long)coded.size(), (long long)reference.size());
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -DQT_NO_KEYWORDS -fPIC -I"$root/src" $(pkg-config --cflags Qt6Core) check.cpp \
  "$root/src/storage/text_compressor.cpp" -o check $(pkg-config --libs Qt6Core)

cat > generate.js <<'JS'
const fs = require('fs');
const LZ = require('lz-string');
const [cases, seedArg] = process.argv.slice(2).map(Number);
let seed = seedArg >>> 0 || 1;
const next = () => { seed ^= seed << 13; seed >>>= 0; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0; return seed; };
const below = n => next() % n;
const units = (from, span, length) => {
  let t = '';
  for (let i = 0; i < length; i++) t += String.fromCharCode(from + below(span));
  return t;
};
const words = ['the', 'door', 'opens', 'café', 'déjà', '—', 'INT.', 'NIGHT', 'дверь', '車の中', '😀', '\n\n', '  ', 'MARA'];
const prose = length => { let t = ''; while (t.length < length) t += words[below(words.length)] + ' '; return t.slice(0, length); };
const everyUnit = () => {
  const all = Array.from({length: 65536}, (_, i) => i);
  for (let i = all.length - 1; i > 0; i--) { const j = below(i + 1); [all[i], all[j]] = [all[j], all[i]]; }
  return String.fromCharCode(...all);
};
// Fixed cases first, then random ones of every kind and length.
const fixed = [
  '', 'a', 'abc', 'aaaa', '\u00ff\u0100', '\ud83d', '\ude00x\ud83d', 'é—é—', 'x'.repeat(100000),
  everyUnit(), 'INT. HOUSE - DAY\n\n'.repeat(5000), LZ.compressToUTF16(prose(200000)),
  LZ.compressToUTF16(LZ.compressToUTF16(prose(200000))),
];
const kinds = [
  n => prose(n),
  n => units(0, 65536, n),           // any unit, lone surrogates and NUL included
  n => units(32, 32768, n),          // the coded range, as in compressed text
  n => units(97, 2 + below(6), n),   // a tiny alphabet: long strings, deep dictionary
  n => units(200, 112, n),           // both sides of the 8/16-bit literal switch
  n => LZ.compressToUTF16(prose(n * 8)).slice(0, n),
];
for (let i = 0; i < cases; i++) {
  const length = [below(16), below(1000), below(30000), below(300000)][below(4)];
  const text = i < fixed.length ? fixed[i] : kinds[below(kinds.length)](length);
  fs.writeFileSync(`case${i}.in`, Buffer.from(text, 'utf16le'));
  fs.writeFileSync(`case${i}.lz`, Buffer.from(LZ.compressToUTF16(text), 'utf16le'));
}
JS
node generate.js "$cases" "$seed"
mapfile -t names < <(seq 0 $((cases - 1)) | sed 's/^/case/')
./check "${names[@]}"
