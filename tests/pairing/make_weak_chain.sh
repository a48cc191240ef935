#!/usr/bin/env bash
# Makes ECR certificates of the older kind under the stand-in RSA chain: SHA-1
# signatures and 1024-bit RSA keys, as certificates issued for ECRs years ago
# are. The output directory also works as a data directory of the simulated
# ECR (labels, key-check plaintext, and its ecr_rsa.key, here 1024 bits).
#
#   make_weak_chain.sh OUT [STANDIN]   (STANDIN: default data/standin)
#
# Files written to OUT:
#   ecr_rsa.key            RSA-1024 ECR key
#   ecr_rsa.der            the simulated ECR's certificate: ecr_sha1_direct.der
#   ecr_sha1_direct.der    ECR certificate of that key, SHA-1-signed by the
#                          stand-in sub-CA
#   ecr_chain.pem          ECR certificate of that key (SHA-256) followed by
#                          its issuer, an RSA-1024 CA SHA-1-signed by the
#                          stand-in sub-CA
#   ecr_chain_bad_ca.pem   ecr_chain.pem with one byte of the CA's signature
#                          changed
#   ecr_direct_bad.der     ecr_sha1_direct.der with one byte of its signature
#                          changed
#   sub_sha1_of_root.pem   an RSA-2048 CA SHA-1-signed by the stand-in root
#   ecr_md5.der            ECR certificate MD5-signed by the stand-in sub-CA
#   ecr_rsa768.der         ECR certificate of a 768-bit key (SHA-256)
#   ecr_strong.der         ECR certificate of a 2048-bit key (SHA-256)
# Test stand-ins only: every key here is thrown away with the test.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$1"
standin="${2:-$here/../../data/standin}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
standin="$(cd "$standin" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

days=3650
# No key identifiers: the verifier finds issuers by name, and the chain of
# two certificates must fit the 2048 bytes of the INIT answer.
printf '%s\n' 'basicConstraints = critical, CA:TRUE' 'keyUsage = critical, keyCertSign, cRLSign' > ca.ext
printf '%s\n' 'basicConstraints = critical, CA:FALSE' 'keyUsage = critical, digitalSignature' > ecr.ext

openssl x509 -inform DER -in "$standin/rsa_sub_ca.der" -out sub.pem
cp "$standin/rsa_sub_ca.key" sub.key
cp "$standin/rsa_root_ca.pem" root.pem
cp "$standin/rsa_root_ca.key" root.key

rsa_key() { openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$2" -out "$1" 2>/dev/null; }
# Certificate: key, output (PEM), CN, digest, issuer cert, issuer key, extension file.
issue() {
    openssl req -new -key "$1" -subj "/C=TR/O=ZepLink Stand-in/CN=$3" -out req.csr
    openssl x509 -req "-$4" -days "$days" -in req.csr -CA "$5" -CAkey "$6" \
        -set_serial "0x$(openssl rand -hex 8)" -extfile "$7" -out "$2" 2>/dev/null
}
der() { openssl x509 -in "$1" -outform DER -out "$2"; }
# Copy of a DER certificate with its last byte (inside the signature) changed.
spoil() {
    local size last
    size=$(wc -c < "$1")
    last=$(tail -c 1 "$1" | od -An -tu1 | tr -d ' ')
    head -c $((size - 1)) "$1" > "$2"
    printf "\\x$(printf '%02x' $(((last ^ 0x01) & 0xFF)))" >> "$2"
}

rsa_key ecr.key 1024
rsa_key ca.key 1024
rsa_key ca2048.key 2048
rsa_key strong.key 2048
rsa_key small.key 768

issue ecr.key direct.pem "Stand-in ECR RSA-1024" sha1 sub.pem sub.key ecr.ext
der direct.pem ecr_sha1_direct.der
spoil ecr_sha1_direct.der ecr_direct_bad.der

issue ca.key ca.pem "Stand-in ECR CA SHA-1" sha1 sub.pem sub.key ca.ext
issue ecr.key leaf.pem "Stand-in ECR RSA-1024" sha256 ca.pem ca.key ecr.ext
cat leaf.pem ca.pem > ecr_chain.pem
der ca.pem ca.der
spoil ca.der ca_bad.der
openssl x509 -inform DER -in ca_bad.der -out ca_bad.pem
cat leaf.pem ca_bad.pem > ecr_chain_bad_ca.pem

issue ca2048.key sub_sha1_of_root.pem "Stand-in RSA Sub-CA SHA-1" sha1 root.pem root.key ca.ext
issue ecr.key md5.pem "Stand-in ECR MD5" md5 sub.pem sub.key ecr.ext
der md5.pem ecr_md5.der
issue small.key small.pem "Stand-in ECR RSA-768" sha256 sub.pem sub.key ecr.ext
der small.pem ecr_rsa768.der
issue strong.key strong.pem "Stand-in ECR RSA-2048" sha256 sub.pem sub.key ecr.ext
der strong.pem ecr_strong.der

# The INIT answer carries at most 2048 certificate bytes.
[ "$(wc -c < ecr_chain.pem)" -le 2048 ]
openssl verify -CAfile sub.pem -partial_chain -untrusted ca.pem leaf.pem > /dev/null

for f in ecr_sha1_direct.der ecr_direct_bad.der ecr_chain.pem ecr_chain_bad_ca.pem \
         sub_sha1_of_root.pem ecr_md5.der ecr_rsa768.der ecr_strong.der; do
    cp "$f" "$out/$f"
done
cp ecr.key "$out/ecr_rsa.key"
cp ecr_sha1_direct.der "$out/ecr_rsa.der"
for f in master_secret_label.bin key_expansion_label.bin key_check_plaintext.bin; do
    cp "$standin/$f" "$out/$f"
done
