#pragma once
#include <QString>
#include <exception>
#include <string>

namespace vendaro {

// Base of every failure the program raises: a Polish message meant for the user.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// A wrong argument given by the calling code.
class EArgumentError : public Exception {
public:
    using Exception::Exception;
};

// A required object (connection, repository, window) was not given.
class EArgumentNilError : public EArgumentError {
public:
    using EArgumentError::EArgumentError;
};

// An argument outside the range the operation accepts (an iteration count, a bound).
class EArgumentOutOfRangeError : public EArgumentError {
public:
    using EArgumentError::EArgumentError;
};

// An index outside a list (the list helpers of records).
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A value that could not be converted (text to number, bad format string).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Amount arithmetic left the range of Money.
class EMoneyOverflow : public Exception {
public:
    using Exception::Exception;
};

// The user cancelled an operation; shown to nobody.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operacja przerwana.")) {}
};

// The user's text of any exception: the Polish message of ours, else what() as UTF-8.
inline QString ExceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace vendaro

// Declares a module's exception class in one line: VENDARO_EXCEPTION(EInvoiceError, Exception).
#define VENDARO_EXCEPTION(Name, Base) \
    class Name : public Base {        \
    public:                           \
        using Base::Base;             \
    }
