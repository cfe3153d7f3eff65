#include "standins/core/Batch.h"

#include <map>

#include "platform/posix/Path.h"

namespace standin {

namespace posix = plat::posix;

// ---- expanding a line ---------------------------------------------------------

std::string BatchInterpreter::expand(const std::string& line) const {
    std::string out;
    const std::map<std::string, std::string> env = posix::environmentMap();
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '%') {
            out += c;
            continue;
        }
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == '%' && inBatch()) {
            out += c;
            ++i;
        } else if (next >= '0' && next <= '9' && inBatch()) {
            const std::vector<std::string>& params = frames_.back().params;
            const size_t k = size_t(next - '0');
            if (k < params.size()) out += params[k];
            ++i;
        } else {
            const size_t close = line.find('%', i + 1);
            const std::string name =
                close != std::string::npos && close > i + 1 ? line.substr(i + 1, close - i - 1) : std::string();
            if (!name.empty() && name.find(' ') == std::string::npos) {
                const auto it = env.find(name);
                if (it != env.end()) out += it->second;
                else if (!inBatch()) out += line.substr(i, close - i + 1);
                i = close;
            } else if (!inBatch()) {
                out += c;
            }
        }
    }
    return out;
}

}  // namespace standin
