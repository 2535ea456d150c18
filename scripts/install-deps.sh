#!/bin/sh
# Installs the Debian packages the build needs, only those missing, as root
# and without questions. A fresh machine is ready for the Quick start after
# it; .ci/run calls it with --tests.
#
#   scripts/install-deps.sh            the build (compiler, CMake, Ninja)
#   scripts/install-deps.sh --tests    also the tests and the fuzz targets
#   scripts/install-deps.sh --bench    also the micro-benchmarks
#   (both options may be given)
set -eu

# One package a line; add a package to the group that needs it.
build_packages="
  g++
  cmake
  ninja-build
  pkg-config
  libcairo2-dev
  libpango1.0-dev
  fonts-dejavu-core
"
test_packages="
  libgtest-dev
  libgmock-dev
  mandoc
  tmux
  strace
  clang
  libclang-rt-dev
  poppler-utils
  khard
  abook
  jq
  python3
  python3-vobject
  python3-ldap
  python3-gi
  gir1.2-ebookcontacts-1.2
  radicale
  vdirsyncer
  bash-completion
  zsh
  fish
"
bench_packages="
  libbenchmark-dev
"

wanted=$build_packages
for arg in "$@"; do
  case $arg in
    --tests) wanted="$wanted $test_packages" ;;
    --bench) wanted="$wanted $bench_packages" ;;
    -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "install-deps.sh: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

missing=
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root to install:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086  # one word per package
apt-get install -y -q --no-install-recommends $missing
