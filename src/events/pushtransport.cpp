#include "pushtransport.h"

#include "core/plugins.h"

namespace klaxor {

std::unique_ptr<PushTransport> loadPushTransport(Phrase *why) {
    const PluginLoad load = loadPlugin(Plugin::Push, KLAXOR_PUSH_IID);
    if (auto *factory = qobject_cast<PushTransportFactory *>(load.instance))
        return std::unique_ptr<PushTransport>(factory->create());
    *why = load.why;
    return nullptr;
}

}  // namespace klaxor
