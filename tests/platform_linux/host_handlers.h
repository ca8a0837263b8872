// Process-wide Xlib handlers of a test's own, as a host has them: the
// plug-in's window code must neither replace them nor hand them its errors.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace panoravell::testing {

/// Installs the handlers for its life and puts the earlier ones back after.
class HostHandlers {
 public:
  HostHandlers()
      : previousError_(XSetErrorHandler(OnError)), previousIo_(XSetIOErrorHandler(OnIoError)) {
    errors_ = 0;
  }
  ~HostHandlers() {
    XSetErrorHandler(previousError_);
    XSetIOErrorHandler(previousIo_);
  }
  HostHandlers(const HostHandlers&) = delete;
  HostHandlers& operator=(const HostHandlers&) = delete;

  /// Whether both handlers are still the ones installed here.
  bool InPlace() const {
    const bool error = XSetErrorHandler(OnError) == OnError;
    const bool io = XSetIOErrorHandler(OnIoError) == OnIoError;
    return error && io;
  }
  /// Protocol errors that reached the error handler.
  int Errors() const { return errors_; }

 private:
  static int OnError(Display*, XErrorEvent*) {
    ++errors_;
    return 0;
  }
  // Xlib ends the process once this returns; it must never be reached.
  static int OnIoError(Display*) {
    ADD_FAILURE() << "an I/O error reached the host's handler";
    return 0;
  }

  static inline int errors_ = 0;
  XErrorHandler previousError_;
  XIOErrorHandler previousIo_;
};

}  // namespace panoravell::testing
