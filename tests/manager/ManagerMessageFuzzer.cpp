// Feeds arbitrary bytes through the manager's framing and request handling,
// as a connection would, and checks every answer is well formed.
#include "linapi/Protocol.h"
#include "manager/HardwareConfig.h"
#include "manager/LinRegistry.h"
#include "manager/RequestHandler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn::LinRegistry registry;
    uint64_t now = 1'000'000;
    for (const auto& device : vorn::defaultHardware()) {
        registry.plugDevice(device, now);
    }
    vorn::RequestHandler handler(registry);
    vorn::wire::MessageAssembler assembler;
    assembler.append(data, size);
    vorn::wire::Message message;
    while (assembler.next(&message) == vorn::wire::MessageAssembler::Status::Ready) {
        const auto outcome = handler.handle(message, 1, now);
        if (!outcome.answer) {
            break; // the connection would be closed here
        }
        if (outcome.answer->size() < sizeof(uint32_t) ||
            outcome.answer->size() > vorn::wire::kMaxPayload) {
            std::abort();
        }
        now += 7'000;
        registry.advance(now);
    }
    registry.removeConnection(1);
    if (registry.clientCount() != 0) {
        std::abort();
    }
    return 0;
}
