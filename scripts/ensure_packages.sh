# Installs the Debian packages the build needs when they are missing and we
# run as root (sourced by test.sh and demo.sh).
ZEP_PKGS="cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libmbedtls-dev openssl rapidjson-dev nlohmann-json3-dev pkg-config"
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  zep_missing=""
  for p in $ZEP_PKGS; do
    dpkg -s "$p" >/dev/null 2>&1 || zep_missing="$zep_missing $p"
  done
  if [ -n "$zep_missing" ]; then
    echo "installing:$zep_missing"
    apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $zep_missing
  fi
fi
