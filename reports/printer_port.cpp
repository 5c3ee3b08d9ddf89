#include "reports/printer_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/base/unique_fd.h"
#include "runtime/base/values.h"
#include "runtime/term/program.h"
#include "shell/globals.h"
#include "shell/settings.h"

namespace reports {
namespace {

std::string portName(int port) { return "LPT" + std::to_string(port); }

// Every text says the cause and the port first, within the 30 characters the warning window
// shows ("No such device: LPT2"); the whole of it follows in brackets for the error text's
// other readers (the notice after the warning): the queue or the device, and what the
// printing program or the system said.
bool printerFail(int port, std::string_view cause, std::string_view detail = {}) {
  std::string text = std::string(cause) + ": " + portName(port);
  if (!detail.empty()) text += " (" + std::string(detail) + ")";
  return rt::fail(rt::err::PrinterError, text);
}

// What a device that cannot be written is, in the words of a printer's operator.
std::string_view deviceCause(int e) {
  switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return "No such device";
    case EACCES:
    case EPERM:
    case EROFS: return "Access denied";
    case EBUSY: return "Printer busy";
    case ENOSPC: return "Device full";
    default: return "Printer error";
  }
}

bool deviceFail(int port, const std::string& device, int e) {
  return printerFail(port, deviceCause(e), device + ": " + std::strerror(e));
}

// The first line of what the printing program said, without its own name in front and
// without trailing blanks.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  for (std::string_view prefix : {"lp: ", "error - "})
    if (line.starts_with(prefix)) line.erase(0, prefix.size());
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool copyToDevice(int port, const std::string& path, const std::string& device) {
  const rt::UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return printerFail(port, "Report unreadable", path + ": " + std::strerror(errno));
  // No O_CREAT: a mistyped device path must not quietly become a file of its own.
  rt::UniqueFd out(::open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!out.valid()) return deviceFail(port, device, errno);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return printerFail(port, "Report unreadable", path + ": " + std::strerror(errno));
    if (n == 0) break;
    if (!writeAll(out.get(), buffer.data(), static_cast<size_t>(n))) return deviceFail(port, device, errno);
  }
  if (!out.close()) return deviceFail(port, device, errno);
  rt::clearError();
  return true;
}

// A queue that takes PDF gets the file as a document of its own kind; any other the bytes raw.
bool spoolToQueue(int port, const std::string& path, const std::string& queue, bool pdf) {
  // An absolute path, so that no file name can be read as an option.
  std::error_code ec;
  const std::string file = std::filesystem::absolute(path, ec).string();
  if (ec) return printerFail(port, "Report not found", path + ": " + ec.message());
  std::vector<std::string> argv = {"lp"};
  if (!queue.empty()) argv.insert(argv.end(), {"-d", queue});
  if (!pdf) argv.insert(argv.end(), {"-o", "raw"});
  argv.push_back(file);
  std::string said;
  const int code = rt::runCommand(argv, said);
  const std::string where = queue.empty() ? std::string("the default printer") : "queue " + queue;
  if (code == -1) {
    const std::string why = firstLine(said);
    if (why == std::strerror(ENOENT)) return printerFail(port, "lp not installed", "install the cups-client package");
    return printerFail(port, "lp did not start", "lp: " + why);
  }
  if (code != 0) {
    const std::string why = firstLine(said);
    return printerFail(port, "Printer refused",
                       where + ": " + (why.empty() ? "lp ended with code " + std::to_string(code) : why));
  }
  rt::clearError();
  return true;
}

}  // namespace

int printerPortNumber(std::string_view destination) {
  const std::string name = rt::upper(rt::clip(destination));
  if (name.size() != 4 || !name.starts_with("LPT") || name[3] < '1' || name[3] > '4') return 0;
  return name[3] - '0';
}

bool printerTakesPdf(int port) {
  return port >= 1 && port <= 4 && shell::printerTarget(g::PrinterPort[static_cast<size_t>(port - 1)]).pdf;
}

bool sendToPrinter(int port, const std::string& path) {
  if (port < 1 || port > 4) return rt::fail(rt::err::PrinterError, "No such printer port");
  const shell::PrinterTarget target = shell::printerTarget(g::PrinterPort[static_cast<size_t>(port - 1)]);
  if (target.name.empty() && port != 1) {
    return printerFail(port, "Port not set", std::string("set ") + portName(port) + " in " + shell::SettingsFileName);
  }
  if (!target.name.empty() && target.name.front() == '/') return copyToDevice(port, path, target.name);
  return spoolToQueue(port, path, target.name, target.pdf);
}

}  // namespace reports
