#!/usr/bin/env bash
# Installs every Debian/Ubuntu package that building, testing and running Lumora needs.
# Only what is missing is installed; running it again changes nothing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev
  # the statistics charts
  qt6-charts-dev libqt6opengl6-dev
  nlohmann-json3-dev libsqlite3-dev
  # the PDF writer: font subsets and deflated streams
  libharfbuzz-dev zlib1g-dev
  # development and test backend: PostgreSQL and lumora-devserver
  postgresql-15 libpq-dev libsodium-dev libcpp-httplib-dev libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev poppler-utils python3
  # running: the script font, and a virtual display where there is none
  fonts-jetbrains-mono fonts-dejavu-core xvfb xauth
  # the face of the Industry layout
  fonts-courier-prime
  # the interface icons, and rendering the application icon at its sizes
  fonts-material-design-icons-iconfont librsvg2-bin
  # printing
  libqt6printsupport6
  # make install and make package: checking the desktop entry and AppStream metadata, the MIME
  # database, and the .deb's dependencies (dpkg-shlibdeps) and file types
  desktop-file-utils appstream shared-mime-info dpkg-dev file
  # spelling: Hunspell and a dictionary for each interface language that has one (none for Chinese)
  libhunspell-dev hunspell-en-us hunspell-ru hunspell-es hunspell-fr hunspell-tr hunspell-de-de hunspell-pt-br
  # session tokens in the platform keychain
  qtkeychain-qt6-dev
  # the interface languages: relative times and dates, Qt's own dialog texts, and glyphs for Chinese
  libicu-dev qt6-translations-l10n fonts-noto-cjk
  # the flags of the language menu
  fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq || true
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
