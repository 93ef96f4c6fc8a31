#pragma once

#include "framework/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace framework::platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot: "png", "txt"
};

struct OpenDialogOptions {
    std::string title;
    std::optional<std::filesystem::path> default_path;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
};

struct SaveDialogOptions {
    std::string title;
    std::optional<std::filesystem::path> default_path;
    std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

struct MessageOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    MessageButtons buttons = MessageButtons::Ok;
};

// The desktop's file and message dialogs. Safe from any thread; each dialog is shown on
// the UI thread without blocking it, and its callback runs once, on the UI thread, when
// the user has answered.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // An empty list means the user cancelled.
    using PickedPaths = std::function<void(Result<std::vector<std::filesystem::path>>)>;
    using ChosenPath = std::function<void(Result<std::optional<std::filesystem::path>>)>;
    // The answer is the pressed button: "Ok", "Cancel", "Yes" or "No".
    using PressedButton = std::function<void(Result<std::string>)>;

    virtual void pick(OpenDialogOptions options, PickedPaths done) = 0;
    virtual void choose_save_path(SaveDialogOptions options, ChosenPath done) = 0;
    virtual void show_message(MessageOptions options, PressedButton done) = 0;
};

} // namespace framework::platform
