// A whole receipt: golmd publishes the file for the operator's institution
// and "tervosk R -N... -S" receives it (deciphered, its SHA-1 checked, no
// expansion), against "openssl enc -d -des-ede3-cbc" of the same bytes
// enciphered once beforehand.
#include <cstdio>

#include "bench/e2e_workspace.h"

namespace {

// The protocol golmd gives the published file (it prints the 8 digits).
std::string Publish(const e2e::Workspace& work) {
  const std::string command = work.golmd() + " publish 000010001 " + work.Path("noise.bin") +
                              " --document 4020 --data " + work.Path("server");
  std::FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) std::abort();
  char protocol[32] = {};
  const bool read = std::fgets(protocol, sizeof protocol, out) != nullptr;
  if (::pclose(out) != 0 || !read) std::abort();
  protocol[std::strcspn(protocol, "\r\n")] = '\0';
  return protocol;
}

struct ReceiptWork {
  const e2e::Workspace& work;
  std::string protocol;
};

const ReceiptWork& Work() {
  static const e2e::Workspace work("e2e_receive", {});
  static const ReceiptWork receipt{work, [] {
    if (!e2e::RunProgram(work.dir(), {"openssl", "enc", "-des-ede3-cbc", "-K", e2e::kPeerKey, "-iv", e2e::kPeerIv,
                                      "-in", "noise.bin", "-out", "noise.enc"})
             .ok)
      std::abort();
    return Publish(work);
  }()};
  return receipt;
}

void BM_ReceiveOurs(benchmark::State& state) {
  const ReceiptWork& receipt = Work();
  e2e::Measure(state, receipt.work, true,
               {"./tervosk", "R", "-N" + receipt.protocol, "-S", "-Q", "recebido.bin"});
}

void BM_ReceivePeer(benchmark::State& state) {
  e2e::Measure(state, Work().work, false,
               {"openssl", "enc", "-d", "-des-ede3-cbc", "-K", e2e::kPeerKey, "-iv", e2e::kPeerIv, "-in", "noise.enc",
                "-out", "peer.dec"});
}

}  // namespace

BENCHMARK(BM_ReceiveOurs)->Name("e2e_receive_cpu/ours")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReceivePeer)->Name("e2e_receive_cpu/peer")->Unit(benchmark::kSecond)->Iterations(1);
