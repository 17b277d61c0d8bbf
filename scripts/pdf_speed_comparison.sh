#!/usr/bin/env bash
# Times a whole `lumora-cli convert X.fountain X.pdf` process against afterwriting's command line on the
# same Fountain file, paired run by run with farm-bench, and prints both files' sizes. afterwriting is
# installed into a scratch folder for the measurement only; nothing of it enters the project. Needs node,
# npm, farm-bench and a Release build (CLI=path/to/lumora-cli, default build-rel/src/lumora-cli).
# Once lumora-cli knows `--layout`, the Industry layout is timed as well.
#   scripts/pdf_speed_comparison.sh path/to/script.fountain [runs]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 FILE.fountain [RUNS]" >&2
  exit 64
fi
source=$(realpath "$1")
runs=${2:-15}
cli=$(realpath "${CLI:-build-rel/src/lumora-cli}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
npm install --silent --no-audit --no-fund afterwriting@1.17.3 >/dev/null 2>&1
afterwriting="$scratch/node_modules/.bin/afterwriting"
cp "$source" script.fountain

layouts=(lumora)
if "$cli" --help 2>&1 | grep -q -- '--layout'; then
  layouts+=(industry)
fi

"$afterwriting" --source script.fountain --pdf afterwriting.pdf --overwrite >/dev/null 2>&1
echo "afterwriting: $(stat -c %s afterwriting.pdf) bytes, $(pdfinfo afterwriting.pdf | awk '/^Pages:/ {print $2}') pages"
for layout in "${layouts[@]}"; do
  args=(convert script.fountain "lumora-$layout.pdf")
  [ "$layout" = lumora ] || args+=(--layout "$layout")
  "$cli" "${args[@]}"
  echo
  echo "== lumora-cli ($layout layout): $(stat -c %s "lumora-$layout.pdf") bytes," \
       "$(pdfinfo "lumora-$layout.pdf" | awk '/^Pages:/ {print $2}') pages; A = lumora-cli, B = afterwriting"
  farm-bench -n "$runs" --vs "$afterwriting --source script.fountain --pdf afterwriting.pdf --overwrite" \
    -- "$cli" "${args[@]}"
done
