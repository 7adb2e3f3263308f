#pragma once
// Configuration intents: what a user edits on a placed home-screen widget, and the parameters
// the platform shows in the widget's edit screen and keeps with each placed widget.
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/Localization.hpp"
#include "platform/widgets/Widget.hpp"

namespace platform {

// A translatable text made from a literal: resolved when shown, in the locale of that moment.
struct LocalizedStringResource {
    std::string key;

    LocalizedStringResource(const char* literal) : key(literal) {}
    explicit LocalizedStringResource(std::string literal) : key(std::move(literal)) {}

    // The key's translation in the bundle's strings, else the key.
    std::string resolved(const Locale& locale = Locale::current(),
                         const Bundle& bundle = Bundle::main()) const {
        return localizedString(key, locale, bundle);
    }

    friend bool operator==(const LocalizedStringResource&, const LocalizedStringResource&) = default;
};

// How a parameter takes the output of the action before it in a shortcut.
enum class InputConnectionBehavior { default_, connectToPreviousIntentResult };

// Keyboard hints for a text parameter's edit field.
struct StringInputOptions {
    bool multiline = false;
    bool autocorrect = true;
    friend bool operator==(const StringInputOptions&, const StringInputOptions&) = default;
};

// What the edit screen asks when it needs a value from the user.
struct IntentDialog {
    LocalizedStringResource prompt;
    friend bool operator==(const IntentDialog&, const IntentDialog&) = default;
};

// One parameter of an intent. It is a handle on one shared, reference-counted parameter object:
// copies of an intent, and the entries that hold them, all see the same value.
template <class Value> class IntentParameter {
  public:
    IntentParameter(LocalizedStringResource title, std::optional<LocalizedStringResource> description,
                    Value defaultValue, std::optional<StringInputOptions> inputOptions = std::nullopt,
                    std::optional<IntentDialog> requestValueDialog = std::nullopt,
                    InputConnectionBehavior inputConnectionBehavior = InputConnectionBehavior::default_)
        : storage_(std::make_shared<Storage>(
              Storage{std::move(title), std::move(description), std::move(defaultValue), inputOptions,
                      std::move(requestValueDialog), inputConnectionBehavior, std::nullopt})) {}

    // The user's choice for this widget, else the default.
    Value wrappedValue() const { return storage_->userValue ? *storage_->userValue : storage_->defaultValue; }

    // The platform applies the value the user chose and stored with the placed widget.
    void setUserValue(Value value) const { storage_->userValue = std::move(value); }

    const LocalizedStringResource& title() const { return storage_->title; }
    const std::optional<LocalizedStringResource>& description() const { return storage_->description; }
    const Value& defaultValue() const { return storage_->defaultValue; }
    const std::optional<StringInputOptions>& inputOptions() const { return storage_->inputOptions; }
    const std::optional<IntentDialog>& requestValueDialog() const { return storage_->requestValueDialog; }
    InputConnectionBehavior inputConnectionBehavior() const { return storage_->inputConnectionBehavior; }

    // Whether two handles share one parameter object.
    bool sharesStorageWith(const IntentParameter& other) const { return storage_ == other.storage_; }

  private:
    struct Storage {
        LocalizedStringResource title;
        std::optional<LocalizedStringResource> description;
        Value defaultValue;
        std::optional<StringInputOptions> inputOptions;
        std::optional<IntentDialog> requestValueDialog;
        InputConnectionBehavior inputConnectionBehavior;
        std::optional<Value> userValue;
    };
    std::shared_ptr<Storage> storage_;
};

// A parameter under the property name the intent exposes it by.
struct NamedIntentParameter {
    std::string name;
    IntentParameter<std::string> parameter;
};

enum class IntentModes { background, foreground };
enum class IntentAuthenticationPolicy {
    alwaysAllowed,
    requiresAuthentication,
    requiresLocalDeviceAuthentication
};

// The defaults of a widget configuration intent; an intent derives from this with its own type
// (struct MyIntent : WidgetConfigurationIntent<MyIntent>) and supplies `title`, a parameterless
// constructor and parameters(). A member of the same name in the intent replaces a default.
template <class Self> struct WidgetConfigurationIntent {
    static std::optional<LocalizedStringResource> description() { return std::nullopt; }
    static constexpr bool openAppWhenRun = false;
    static constexpr IntentModes supportedModes = IntentModes::background;
    static constexpr IntentAuthenticationPolicy authenticationPolicy =
        IntentAuthenticationPolicy::alwaysAllowed;
    static constexpr bool isDiscoverable = true;
    static std::optional<std::string> parameterSummary() { return std::nullopt; }
    // Identifies the intent type across launches: its type name.
    static std::string persistentIdentifier() { return typeDisplayName(typeid(Self)); }
    // A configuration is never run as an action, so there is nothing to perform.
    void perform() const = delete;
};

template <class I>
concept AppIntentConfigurationIntent = std::default_initializable<I> && std::copy_constructible<I> &&
    std::derived_from<I, WidgetConfigurationIntent<I>> && requires(const I& intent) {
    { I::title } -> std::convertible_to<LocalizedStringResource>;
    { intent.parameters() } -> std::convertible_to<std::vector<NamedIntentParameter>>;
};

} // namespace platform
