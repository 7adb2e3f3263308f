#include "platform/foundation/Bundle.hpp"

namespace platform {

namespace {

// Set during static initialisation, before any thread exists; read-only afterwards.
std::string_view registeredMainStrings;

} // namespace

Bundle::Bundle(StringCatalog strings) : replaced_(true), strings_(std::move(strings)) {}

Bundle& Bundle::main() {
    static Bundle bundle{MainTag{}};
    return bundle;
}

const StringCatalog& Bundle::strings() const {
    if (isMain_)
        std::call_once(loaded_, [this] {
            if (replaced_ || registeredMainStrings.empty())
                return;
            // The embedded catalog is checked by the tests; were it broken, keys show as themselves.
            if (auto catalog = StringCatalog::parse(registeredMainStrings))
                strings_ = std::move(catalog).value();
        });
    return strings_;
}

void Bundle::setStrings(StringCatalog strings) {
    replaced_ = true;
    strings_ = std::move(strings);
}

void Bundle::registerMainStrings(std::string_view json) {
    registeredMainStrings = json;
}

} // namespace platform
