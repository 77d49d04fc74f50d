// A whole send: "tervosk E -S" of the file to golmd in its acknowledge-only
// mode, against "openssl enc -des-ede3-cbc" of the same file.
#include "bench/e2e_workspace.h"

namespace {

const e2e::Workspace& Work() {
  static const e2e::Workspace work("e2e_send", {"--ack-only"});
  return work;
}

void BM_SendOurs(benchmark::State& state) {
  e2e::Measure(state, Work(), true, {"./tervosk", "E", "noise.bin", "-D4020", "-S", "-Q"});
}

void BM_SendPeer(benchmark::State& state) {
  e2e::Measure(state, Work(), false,
               {"openssl", "enc", "-des-ede3-cbc", "-K", e2e::kPeerKey, "-iv", e2e::kPeerIv, "-in", "noise.bin",
                "-out", "peer.enc"});
}

}  // namespace

BENCHMARK(BM_SendOurs)->Name("e2e_send_cpu/ours")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SendPeer)->Name("e2e_send_cpu/peer")->Unit(benchmark::kSecond)->Iterations(1);
