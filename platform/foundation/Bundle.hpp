#pragma once
// The main bundle: where the extension's own strings live.
#include <mutex>
#include <string_view>

#include "platform/foundation/StringCatalog.hpp"

namespace platform {

class Bundle {
  public:
    Bundle() = default;
    explicit Bundle(StringCatalog strings);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The strings of this thread's CurrentScope, else builtIn().
    static const Bundle& main();
    // The catalog compiled into the binary (see registerMainStrings), the same on every thread.
    static const Bundle& builtIn();

    const StringCatalog& strings() const;

    // Hands the built-in bundle the catalog text embedded in the binary; it is parsed on first
    // use. Called once, during static initialisation, by the extension's embedded strings.
    static void registerMainStrings(std::string_view json);

  private:
    struct MainTag {};
    explicit Bundle(MainTag) : isBuiltIn_(true) {}

    const bool isBuiltIn_ = false;
    mutable std::once_flag loaded_;
    mutable StringCatalog strings_; // the built-in bundle's are filled on first use
};

} // namespace platform
