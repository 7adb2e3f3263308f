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

    // The process's bundle. Its strings are the catalog compiled into the binary (see
    // registerMainStrings) until setStrings replaces them.
    static Bundle& main();

    const StringCatalog& strings() const;
    // Call at start-up, before views are built: a reference from strings() does not survive it.
    void setStrings(StringCatalog strings);

    // Hands the main bundle the catalog text embedded in the binary; it is parsed on first use.
    // Called once, during static initialisation, by the extension's embedded strings.
    static void registerMainStrings(std::string_view json);

  private:
    struct MainTag {};
    explicit Bundle(MainTag) : isMain_(true) {}

    const bool isMain_ = false;
    bool replaced_ = false;
    mutable std::once_flag loaded_;
    mutable StringCatalog strings_; // the main bundle's are filled on first use
};

} // namespace platform
