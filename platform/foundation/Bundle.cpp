#include "platform/foundation/Bundle.hpp"

#include "platform/foundation/CurrentScope.hpp"

namespace platform {

namespace {

// Set during static initialisation, before any thread exists; read-only afterwards.
std::string_view registeredMainStrings;

} // namespace

Bundle::Bundle(StringCatalog strings) : strings_(std::move(strings)) {}

const Bundle& Bundle::main() {
    if (const CurrentValues* scope = CurrentScope::innermost(); scope && scope->strings)
        return *scope->strings;
    return builtIn();
}

const Bundle& Bundle::builtIn() {
    static const Bundle bundle{MainTag{}};
    return bundle;
}

const StringCatalog& Bundle::strings() const {
    if (isBuiltIn_)
        std::call_once(loaded_, [this] {
            if (registeredMainStrings.empty())
                return;
            // The embedded catalog is checked by the tests; were it broken, keys show as themselves.
            if (auto catalog = StringCatalog::parse(registeredMainStrings))
                strings_ = std::move(catalog).value();
        });
    return strings_;
}

void Bundle::registerMainStrings(std::string_view json) {
    registeredMainStrings = json;
}

} // namespace platform
