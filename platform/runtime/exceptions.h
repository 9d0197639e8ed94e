#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

// The program's failures. Every message a user can see is built here, from the texts in messages.h.

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// An I/O failure with the number the file layer gives it; the message follows from the number.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

class EStreamError : public Exception {
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    EReadError();
};
class EFOpenError : public EStreamError {
public:
    // The path is made absolute; systemText is trimmed of trailing full stops and blanks.
    // systemError is the errno it stands for, when there is one, for a front end's own words.
    EFOpenError(std::string_view fileName, std::string_view systemText, int systemError = 0);
    int SystemError() const noexcept { return systemError_; }

private:
    int systemError_;
};

class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

class EJPEG : public Exception {
public:
    // The message is "JPEG error #N" alone; libraryText is the library's own words for the error,
    // for a front end that shows more than the window does.
    explicit EJPEG(int messageCode, std::string libraryText = {});
    int MessageCode() const noexcept { return messageCode_; }
    const std::string& LibraryText() const noexcept { return libraryText_; }

private:
    int messageCode_;
    std::string libraryText_;
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
};

class EOutOfResources : public Exception {
    using Exception::Exception;
};

// The text of the standard error box: a full stop is added when the message's last character
// has a code above that of "." (so "Disk full" gains one, "... (.gif)" and "" do not).
std::string ErrorBoxText(std::string_view message);

// Fills the one "%s" or "%d" of a message.
std::string FormatMessage(std::string_view format, std::string_view arg);
// Fills a message's "%s"/"%d" places in order.
std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args);

// The message an I/O error number stands for.
std::string InOutErrorMessage(int errorCode);
