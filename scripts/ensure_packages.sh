#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing and we
# run as root. Run it on its own (scripts/ensure_packages.sh) or source it
# (test.sh and demo.sh do); run by a normal user it names what is missing.
ZEP_PKGS="cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libmbedtls-dev openssl pkg-config rapidjson-dev nlohmann-json3-dev libsqlite3-dev"
zep_missing=""
if command -v dpkg >/dev/null; then
  for p in $ZEP_PKGS; do
    dpkg -s "$p" >/dev/null 2>&1 || zep_missing="$zep_missing $p"
  done
fi
if [ -n "$zep_missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing:$zep_missing"
    apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $zep_missing
  else
    echo "missing Debian packages (run this script as root to install them):$zep_missing" >&2
  fi
fi
