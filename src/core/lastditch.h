#pragma once
// The last word to the modem where the process ends without the engine's
// orderly hang-up: a fault (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL), a
// library's exit(), a second signal while hanging up. The port's descriptor
// is kept in an atomic; fire() writes a carriage return (which ends a dial
// in progress) and the hang-up command to it with one write(2), which is
// all a signal handler may do. The descriptor is cleared before the port
// closes it, so a number the kernel gives again never receives the bytes.
//
// What it cannot do: nothing runs after SIGKILL; there only the driver's
// drop of DTR as the last descriptor closes (HUPCL, set by the port) ends a
// call, on a real modem set to &D2, and on a pty nothing does.

namespace klaxor::lastditch {

// From now on fire() writes bytes (copied, at most 31) to fd.
void setPort(int fd, const char *bytes);
// Before fd is closed: fire() writes nowhere, unless another port is set.
void clearPort(int fd);
// The descriptor set now, or -1.
int port();

// Async-signal-safe: the write, once per process at most.
void fire() noexcept;
// fire(), then _exit(status).
[[noreturn]] void exitNow(int status) noexcept;

// Once per process: the faults are caught (fire(), then the disposition
// found is restored and the signal raised again), and exit() fires too.
// Installed after the libraries that might register their own exit hooks,
// so that this one runs before theirs.
void install();

}  // namespace klaxor::lastditch
