// The runtime's failure model: every failure is an exception that carries its message, with the
// classes and messages the platform itself gives (stream, file and graphic errors).
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

 private:
  std::string FMessage;
};

// Streams and files.
class EStreamError : public Exception {
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  // "Cannot open file %s"
  static EFOpenError ForFile(const std::string& FileName);
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  // "Cannot create file %s"
  static EFCreateError ForFile(const std::string& FileName);
  using EStreamError::EStreamError;
};

// Memory.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// Graphics: a picture that cannot be read, or an operation the graphic does not support.
class EInvalidGraphic : public Exception {
  using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
  using Exception::Exception;
};

// Replaces each "%s" in Pattern, in order, with the next argument. Enough for the fixed messages
// of this program; nothing here is a user-controlled format.
std::string FormatMessage(const std::string& Pattern, std::initializer_list<std::string> Args);
