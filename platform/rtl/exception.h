// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every failure the editor raises: the class name the reports use, the message, and the
// code address that raised it (the caller of the constructor).
class Exception : public std::exception {
  public:
    // NOTE: not inlined, so that __builtin_return_address(0) is the raising code.
    [[gnu::noinline]] explicit Exception(QString message);
    ~Exception() override;

    virtual const char* ClassName() const { return "Exception"; }
    const QString& Message() const { return message_; }
    const void* RaiseAddress() const { return raiseAddress_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  protected:
    Exception(QString message, const void* raiseAddress);

  private:
    QString message_;
    QByteArray utf8_;
    const void* raiseAddress_;
};

// Declares a failure class whose ClassName() is its own name.
#define FUDE_DECLARE_EXCEPTION(Name, Base)                             \
    class Name : public Base {                                         \
      public:                                                          \
        [[gnu::noinline]] explicit Name(QString message)               \
            : Base(std::move(message), __builtin_return_address(0)) {} \
        const char* ClassName() const override { return #Name; }       \
                                                                       \
      protected:                                                       \
        Name(QString message, const void* raiseAddress)                \
            : Base(std::move(message), raiseAddress) {}                \
    };

FUDE_DECLARE_EXCEPTION(EStreamError, Exception)
FUDE_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
FUDE_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
FUDE_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
FUDE_DECLARE_EXCEPTION(EWriteError, EStreamError)

// The messages of the file failures. `fullPath` is already absolute; `osError` is strerror's text.
QString FOpenErrorMessage(const QString& fullPath, const QString& osError);
QString FCreateErrorMessage(const QString& fullPath, const QString& osError);
QString WriteErrorMessage();

// The operating system's description of errno `code`, as text.
QString OsErrorText(int code);
