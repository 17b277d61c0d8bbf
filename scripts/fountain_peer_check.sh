#!/usr/bin/env bash
# Checks that the Fountain we write reads right in another Fountain reader (fountain-js, from npm).
# For every .fountain and .fdx file in a folder: our document of it (lumora-cli convert to .json), our
# Fountain of that document, and fountain-js's reading of our Fountain (and of the original, for
# Fountain files); prints the scene headings, cues and transitions each has. fountain-js is installed into a scratch folder for this run only; it is no
# dependency of the program or its build.
#
# usage: scripts/fountain_peer_check.sh [folder of .fountain files] [lumora-cli]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-${LUMORA_CORPUS_DIR:-$here/../shared/corpus}/fountain}"
cli="${2:-$here/build/src/lumora-cli}"
[ -x "$cli" ] || { echo "no lumora-cli at $cli (build first, or pass its path)" >&2; exit 2; }
[ -d "$folder" ] || { echo "no folder $folder" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund fountain-js@1 >/dev/null)

cat > "$scratch/count.js" <<'JS'
// Prints "headings cues transitions" as fountain-js reads the file.
const { Fountain } = require('fountain-js');
const text = require('fs').readFileSync(process.argv[2], 'utf8');
try {
    const tokens = new Fountain().parse(text, true).tokens;
    const count = (type) => tokens.filter((t) => t.type === type).length;
    console.log(`${count('scene_heading')} ${count('character')} ${count('transition')}`);
} catch (error) {
    console.log('fails');
}
JS

# Prints "headings cues transitions" of our document, from lumora-cli check-document.
ours() {
    "$cli" check-document "$1" 2>/dev/null | awk '
        $1 == "heading" { h = $2 } $1 == "character" { c = $2 } $1 == "transition" { t = $2 }
        END { printf "%d %d %d\n", h, c, t }'
}

printf '%-36s %-20s %-20s %-20s %s\n' file "ours (H C T)" "peer on ours" "peer on original" same
status=0
for source in "$folder"/*.fountain "$folder"/*.fdx; do
    [ -e "$source" ] || continue
    name="$(basename "$source")"
    name="${name%.*}-${source##*.}"
    "$cli" convert "$source" "$scratch/$name.json" 2>/dev/null
    "$cli" convert "$scratch/$name.json" "$scratch/$name.fountain" 2>/dev/null
    mine="$(ours "$scratch/$name.json")"
    peer="$(node "$scratch/count.js" "$scratch/$name.fountain")"
    original=-
    [ "${source##*.}" = fountain ] && original="$(node "$scratch/count.js" "$source")"
    same=yes
    [ "$mine" = "$peer" ] || { same=no; status=1; }
    printf '%-36s %-20s %-20s %-20s %s\n' "$name" "$mine" "$peer" "$original" "$same"
done
exit $status
