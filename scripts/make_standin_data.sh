#!/usr/bin/env bash
# Makes the stand-in protocol data set in data/standin: EC and RSA CA chains
# (root and sub-CA, with their private keys), test key-derivation labels, a
# test key-check plaintext, and ECR certificates with keys for the simulated
# ECR and the tests (valid RSA and EC ones, one from a CA outside the chains,
# one expired).
#
# This set is for tests and the demo only. Its private keys are public, so a
# library built with it trusts anybody: never configure a release with it.
#
# Rerunnable: every output file is made anew. Needs openssl.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/../data/standin}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

days=7300   # twenty years

cat > ca.ext <<'EOF'
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EOF
cat > ecr.ext <<'EOF'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EOF

ec_key() { openssl genpkey -algorithm EC -pkeyopt "ec_paramgen_curve:$2" -out "$1" 2>/dev/null; }
rsa_key() { openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$2" -out "$1" 2>/dev/null; }

# Self-signed root: key, subject CN.
root_cert() {
    openssl req -new -x509 -sha256 -days "$days" -key "$1" -subj "/C=TR/O=ZepLink Stand-in/CN=$3" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -addext "subjectKeyIdentifier=hash" -out "$2"
}
# Certificate issued by a CA: key, output, CN, issuer cert, issuer key, extension file.
issued_cert() {
    openssl req -new -sha256 -key "$1" -subj "/C=TR/O=ZepLink Stand-in/CN=$3" -out req.csr
    openssl x509 -req -sha256 -days "$days" -in req.csr -CA "$4" -CAkey "$5" -set_serial "0x$(openssl rand -hex 8)" \
        -extfile "$6" -out "$2" 2>/dev/null
}

# Elliptic-curve chain: P-384 root and sub-CA, P-256 ECR key.
ec_key ec_root_ca.key secp384r1
root_cert ec_root_ca.key ec_root_ca.pem "Stand-in EC Root CA"
ec_key ec_sub_ca.key secp384r1
issued_cert ec_sub_ca.key ec_sub_ca.pem "Stand-in EC ECR Sub-CA" ec_root_ca.pem ec_root_ca.key ca.ext
ec_key ecr_ec.key prime256v1
issued_cert ecr_ec.key ecr_ec.pem "Stand-in ECR EC" ec_sub_ca.pem ec_sub_ca.key ecr.ext

# RSA chain: 3072-bit root, 2048-bit sub-CA (kept in DER) and ECR key.
rsa_key rsa_root_ca.key 3072
root_cert rsa_root_ca.key rsa_root_ca.pem "Stand-in RSA Root CA"
rsa_key rsa_sub_ca.key 2048
issued_cert rsa_sub_ca.key rsa_sub_ca.pem "Stand-in RSA ECR Sub-CA" rsa_root_ca.pem rsa_root_ca.key ca.ext
openssl x509 -in rsa_sub_ca.pem -outform DER -out rsa_sub_ca.der
rsa_key ecr_rsa.key 2048
issued_cert ecr_rsa.key ecr_rsa.pem "Stand-in ECR RSA" rsa_sub_ca.pem rsa_sub_ca.key ecr.ext
openssl x509 -in ecr_rsa.pem -outform DER -out ecr_rsa.der

# A CA outside both chains, and an ECR certificate it issued.
ec_key other_ca.key prime256v1
root_cert other_ca.key other_ca.pem "Stand-in EC ECR Sub-CA"
issued_cert ecr_ec.key ecr_ec_other_ca.pem "Stand-in ECR EC" other_ca.pem other_ca.key ecr.ext

# An ECR certificate of the EC sub-CA that expired long ago (same ECR key).
mkdir -p ca/new
: > ca/index.txt
cat > ca.cnf <<EOF
[ca]
default_ca = sub
[sub]
dir = $work/ca
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
certificate = $work/ec_sub_ca.pem
private_key = $work/ec_sub_ca.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[ecr]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EOF
openssl rand -hex 8 > ca/serial
openssl req -new -sha256 -key ecr_ec.key -subj "/C=TR/O=ZepLink Stand-in/CN=Stand-in ECR EC" -out req.csr
openssl ca -batch -config ca.cnf -extensions ecr -startdate 20100101000000Z -enddate 20110101000000Z \
    -notext -in req.csr -out ecr_ec_expired.pem 2>/dev/null

# Labels and key-check plaintext of the stand-in set (exact lengths, no newline).
printf '%s' 'TESTMASTER1' > master_secret_label.bin
printf '%s' 'TEST KEY EXPAND1' > key_expansion_label.bin
printf '%s' 'ZEPLINK STAND-IN KEY CHECK BLOCK' > key_check_plaintext.bin
[ "$(wc -c < master_secret_label.bin)" -eq 11 ]
[ "$(wc -c < key_expansion_label.bin)" -eq 16 ]
[ "$(wc -c < key_check_plaintext.bin)" -eq 32 ]

# Checks of the result before anything is replaced.
openssl verify -CAfile ec_root_ca.pem ec_sub_ca.pem > /dev/null
openssl verify -CAfile ec_root_ca.pem -untrusted ec_sub_ca.pem ecr_ec.pem > /dev/null
openssl verify -CAfile rsa_root_ca.pem -untrusted rsa_sub_ca.pem ecr_rsa.pem > /dev/null

cat > STANDIN <<'EOF'
ZepLink stand-in protocol data: test and demo use only. The private keys of
these CAs are public; a library built with this set trusts anybody.
EOF

files="STANDIN ec_root_ca.pem ec_root_ca.key ec_sub_ca.pem ec_sub_ca.key
rsa_root_ca.pem rsa_root_ca.key rsa_sub_ca.der rsa_sub_ca.key
master_secret_label.bin key_expansion_label.bin key_check_plaintext.bin
ecr_ec.key ecr_ec.pem ecr_rsa.key ecr_rsa.pem ecr_rsa.der
other_ca.pem other_ca.key ecr_ec_other_ca.pem ecr_ec_expired.pem"
for f in $files; do
    install -m 0644 "$f" "$out/$f"
done
echo "stand-in protocol data written to $out"
