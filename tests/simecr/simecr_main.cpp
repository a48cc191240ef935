// zep_simecr: the simulated ECR as a program of its own, for demonstrations.
//
//   zep_simecr --tcp PORT [options]   serve on 127.0.0.1 (PORT 0: any free port)
//   zep_simecr --pty [options]        serve on a pseudo-terminal
//
// Options: --ec (elliptic-curve ECR certificate; default RSA), --zep N (ZEP
// version reported, default 2), --capability W (capability word granted in
// VALIDATE, default 0), --data DIR (stand-in protocol data).
// Prints "tcp 127.0.0.1 PORT" or "pty PATH" on one line, then serves until
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "SimEcr.h"
#include "SimReceipt.h"
#include "SimTransport.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// The TCP transport may or may not take the port to listen on.
template <typename T>
auto StartOn(T& t, uint16_t port, int) -> decltype(t.Start(port)) {
    return t.Start(port);
}
template <typename T>
bool StartOn(T& t, uint16_t port, long) {
    if (port != 0) fprintf(stderr, "zep_simecr: this transport picks its own port\n");
    return t.Start();
}

int Usage() {
    fprintf(stderr,
            "usage: zep_simecr --tcp PORT | --pty [--ec] [--zep N] [--capability W] [--data DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool tcp = false, pty = false, ec = false;
    long port = 0;
    long zep = 2;
    unsigned long capability = 0;
    std::string data;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "zep_simecr: %s needs a value\n", what);
                exit(Usage());
            }
            return argv[++i];
        };
        char* end = nullptr;
        if (a == "--tcp") {
            tcp = true;
            const char* v = next("--tcp");
            port = strtol(v, &end, 10);
            if (*end || port < 0 || port > 65535) return Usage();
        } else if (a == "--pty") {
            pty = true;
        } else if (a == "--ec") {
            ec = true;
        } else if (a == "--zep") {
            const char* v = next("--zep");
            zep = strtol(v, &end, 10);
            if (*end || zep < 0 || zep > 9999) return Usage();
        } else if (a == "--capability") {
            const char* v = next("--capability");
            capability = strtoul(v, &end, 0);
            if (*end || capability > 0xFFFFFFFFul) return Usage();
        } else if (a == "--data") {
            data = next("--data");
        } else {
            return Usage();
        }
    }
    if (tcp == pty) return Usage();

    // The receipt model answers the ticket commands as well as the pairing.
    std::unique_ptr<simecr::SimReceiptEcr> ecr;
    try {
        ecr.reset(new simecr::SimReceiptEcr(ec ? simecr::EcrKey::Ec : simecr::EcrKey::Rsa, data));
    } catch (const std::exception& e) {
        fprintf(stderr, "zep_simecr: %s\n", e.what());
        return 1;
    }
    ecr->SetZepVersion(static_cast<uint16_t>(zep));
    ecr->SetCapabilityWord(static_cast<uint32_t>(capability));
    simecr::RequestHandler handler = ecr->Handler();

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::unique_ptr<simecr::SimTransport> transport;
    if (tcp) {
        auto* t = new simecr::SimTcpTransport();
        transport.reset(t);
        t->SetHandler(handler);
        if (!StartOn(*t, static_cast<uint16_t>(port), 0)) {
            fprintf(stderr, "zep_simecr: cannot listen\n");
            return 1;
        }
        printf("tcp 127.0.0.1 %u\n", static_cast<unsigned>(t->Port()));
    } else {
        auto* t = new simecr::SimSerialTransport();
        transport.reset(t);
        t->SetHandler(handler);
        if (!t->Start()) {
            fprintf(stderr, "zep_simecr: cannot open a pseudo-terminal\n");
            return 1;
        }
        printf("pty %s\n", t->SlavePath().c_str());
    }
    fflush(stdout);
    while (!g_stop) usleep(100 * 1000);
    transport->Stop();
    for (const std::string& v : ecr->Violations()) fprintf(stderr, "zep_simecr: violation: %s\n", v.c_str());
    return 0;
}
