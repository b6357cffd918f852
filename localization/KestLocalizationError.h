#pragma once

#include <QString>

#include <stdexcept>

// Errors of loading and saving localization texts. what() carries the message in UTF-8;
// Message() gives it as text for display.
class EKestLocalizationError : public std::runtime_error {
public:
    explicit EKestLocalizationError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// The embedded localization text (or another named resource) is missing.
class EResNotFound : public EKestLocalizationError {
public:
    using EKestLocalizationError::EKestLocalizationError;
};

// A localization file cannot be opened for reading.
class EFOpenError : public EKestLocalizationError {
public:
    using EKestLocalizationError::EKestLocalizationError;
};

// A localization file cannot be created or written.
class EFCreateError : public EKestLocalizationError {
public:
    using EKestLocalizationError::EKestLocalizationError;
};

// A section name is neither "Resource Strings" nor a locale identifier.
class EConvertError : public EKestLocalizationError {
public:
    using EKestLocalizationError::EKestLocalizationError;
};

// Reading or writing a stream failed.
class EStreamError : public EKestLocalizationError {
public:
    using EKestLocalizationError::EKestLocalizationError;
};
