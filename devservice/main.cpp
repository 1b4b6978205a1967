// tarvik-devservice: the stand-in training service for running tarvik on one machine.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include "devservice/options.h"
#include "devservice/server.h"
#include "devservice/service.h"

namespace {

using tarvik::devservice::Options;

// The running program's own file, which an installed copy finds its missions
// beside; argv[0] stands in where /proc is not mounted.
std::filesystem::path executablePath(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  auto absolute = std::filesystem::absolute(argv0, ec);
  return ec ? std::filesystem::path(argv0) : absolute;
}

int serve(const Options& options, const std::filesystem::path& executable,
          const sigset_t& stopSignals) {
  tarvik::devservice::ServiceConfig config;
  config.dataDir = options.dataDir;
  config.missionsDir = options.missionsDir.empty()
                           ? tarvik::devservice::DefaultMissionsDir(
                                 executable, TARVIK_DEVSERVICE_INSTALLED_MISSIONS,
                                 TARVIK_DEVSERVICE_MISSIONS_DIR)
                           : options.missionsDir;
  config.autoApproveAfter = options.autoApprove;
  auto service = tarvik::devservice::Service::Open(config);
  if (!service) {
    std::cerr << "tarvik-devservice: " << service.error().Message() << '\n';
    return 1;
  }
  auto server = tarvik::devservice::Server::Bind(**service, options.host, options.port, std::cerr);
  if (!server) {
    std::cerr << "tarvik-devservice: " << server.error().Message() << '\n';
    return 1;
  }
  std::cerr << "tarvik-devservice: data in " << config.dataDir.string() << ", missions from "
            << config.missionsDir.string() << '\n';
  // Tests start the service on port 0 and read this line to learn the port.
  std::cout << "tarvik-devservice listening on " << (*server)->Url() << '\n' << std::flush;

  // Stop signals are blocked in every thread and taken here, so that stopping runs
  // as ordinary code rather than inside a signal handler.
  std::atomic<bool> signalled = false;
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    signalled = true;
    (*server)->Stop();
  });
  auto ran = (*server)->Run();
  if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!ran) {
    std::cerr << "tarvik-devservice: " << ran.error().Message() << '\n';
    return 1;
  }
  std::cerr << "tarvik-devservice: stopped\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = tarvik::devservice::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << "tarvik-devservice: " << options.error().Message() << '\n'
              << tarvik::devservice::kUsage;
    return 2;
  }
  if (options->help) {
    std::cout << tarvik::devservice::kUsage;
    return 0;
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the service
  return serve(*options, executablePath(argv[0]), stopSignals);
}
