// herd-board: the board server of proven times, and the host's and the player's commands.
#include <sched.h>

#include <iostream>
#include <string>
#include <thread>

#include "board/api.h"
#include "board/client_address.h"
#include "board/http_server.h"
#include "board/store.h"
#include "board/submit_run.h"

namespace {

// The exit code for a bad command line, kept apart from the 1 that a store failure or an unknown
// run gives, so a script can tell the two.
constexpr int kBadUsage = 2;

// Goes to standard output for --help and to standard error after a usage error. The defaults it
// quotes are set elsewhere, in main's variables and in openStore's connection limits, so a change
// there needs one here too.
const char* const kUsage =
    "usage: herd-board serve [--listen ADDR:PORT] [--database FILE|URL] [--rate-limit N]\n"
    "                        [--trust-proxy CIDR[,CIDR...]] [--read-database URL] [--pool N]\n"
    "                        [--metrics-listen ADDR:PORT]\n"
    "       herd-board submit FILE --server URL [--board BOARD] [--name NAME] [--player KEY]\n"
    "       herd-board hide RUN [--database FILE|URL]\n"
    "       herd-board list [--database FILE|URL]\n"
    "       herd-board migrate [--database FILE|URL]\n"
    "       herd-board --help | --version\n"
    "\n"
    "  --listen ADDR:PORT   where to serve (default 127.0.0.1:8080; port 0: any free one)\n"
    "  --database FILE|URL  an SQLite file (default herd-board.db) or postgresql://...\n"
    "  --rate-limit N       runs a minute from each client (default 10; 0: no limit)\n"
    "  --trust-proxy CIDRS  take X-Forwarded-For or Forwarded from these proxies only\n"
    "  --read-database URL  answer reads from this database (a replica); writes go to --database\n"
    "  --pool N             connections to each database at most (default 16; SQLite 64)\n"
    "  --metrics-listen ADDR:PORT  serve Prometheus metrics at /metrics there\n";

// Returns the exit code as well as printing, so a caller in main can report and leave in one
// statement.
int usageError(const std::string& what) {
  std::cerr << "herd-board: " << what << "\n" << kUsage;
  return kBadUsage;
}

// Takes plain decimal digits only: no sign, space or empty text. A value over high still ends up
// in out, so a caller may use out only when this returns true.
bool wholeNumber(const std::string& s, int high, int& out) {
  // Nine digits at most keep the value under 1,000,000,000, which fits an int, so std::stoi cannot
  // throw here. Leading zeros count towards the nine.
  if (s.empty() || s.size() > 9) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  out = std::stoi(s);
  return out <= high;
}

// The cores this process may run on: its affinity, which a container or taskset may hold to
// fewer than the machine has.
int usableCores() {
  cpu_set_t set;
  // The call fails where the kernel's CPU mask is larger than cpu_set_t, and the count then comes
  // from the thread library instead.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  // hardware_concurrency may return 0 when it does not know; the floor of 1 matters because main
  // derives its limits from this number.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// "HOST:PORT" or "[V6]:PORT".
bool parseListen(const std::string& listen, std::string& host, int& port) {
  // The last colon is the one before the port, since an IPv6 address has colons of its own:
  // "[::1]:8080" splits into "[::1]" and 8080.
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 ||
      !wholeNumber(listen.substr(colon + 1), 65535, port))
    return false;
  host = listen.substr(0, colon);
  // Drops the brackets, so "[::1]" becomes "::1". They only serve to set the address apart from
  // the port.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return true;
}

// Integer arithmetic keeps the digit exact: 1234 tenths give "123.4" and 7 give "0.7".
std::string tenthsText(std::int64_t tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

// Reads the options first, then runs the one command they were for. Each option is tied to its
// command while parsing, so "list --pool 4" ends as an unknown option before a store is opened.
int main(int argc, char** argv) {
  if (argc < 2) return usageError("no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "herd-board " << HERD_VERSION << "\n";
    return 0;
  }
  // These start at their defaults and are overwritten by options; a repeated option keeps its last
  // value. The strings left empty mean "not given", which works because the loop refuses an empty
  // value.
  std::string listen = "127.0.0.1:8080", database = "herd-board.db";
  std::string readDatabase, trustProxy, metricsListen;
  // A pool of 0 stands for "not given": openStore then picks its own limit for the kind of
  // database. A rateLimit of 0, in contrast, is a setting a user may ask for.
  int rateLimit = 10, pool = 0;
  herd::board::SubmitOptions submit;
  std::string positional;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it again as an
    // option. It is taken as it stands, even when it starts with '-'.
    const auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)what;
      return std::string(argv[++i]);
    };
    // String options only choose where their value goes and share the code at the end of the loop.
    // Numbers and the positional argument are dealt with on the spot and skip it with continue.
    std::string* target = nullptr;
    if (arg == "--listen" && command == "serve") {
      target = &listen;
    } else if (arg == "--database" && command != "submit") {
      target = &database;
    } else if (arg == "--server" && command == "submit") {
      target = &submit.server;
    } else if (arg == "--board" && command == "submit") {
      target = &submit.board;
    } else if (arg == "--name" && command == "submit") {
      target = &submit.name;
    } else if (arg == "--player" && command == "submit") {
      target = &submit.player;
    } else if (arg == "--read-database" && command == "serve") {
      target = &readDatabase;
    } else if (arg == "--trust-proxy" && command == "serve") {
      target = &trustProxy;
    } else if (arg == "--metrics-listen" && command == "serve") {
      target = &metricsListen;
    } else if (arg == "--pool" && command == "serve") {
      const auto v = value("N");
      // An explicit 0 is refused because it would be read as "not given" further on.
      if (!v || !wholeNumber(*v, 10000, pool) || pool == 0)
        return usageError("--pool needs a whole number N from 1");
      continue;
    } else if (arg == "--rate-limit" && command == "serve") {
      const auto v = value("N");
      if (!v || !wholeNumber(*v, 1000000, rateLimit))
        return usageError("--rate-limit needs a whole number N");
      continue;
    } else if (!arg.empty() && arg[0] == '-') {
      // Also catches a known option given to the wrong command, hence the command in the message.
      return usageError("unknown option '" + arg + "' for " + command);
    } else if (positional.empty()) {
      // One positional argument is kept for any command; whether it is wanted is decided below,
      // where submit and hide need it and the others refuse it.
      positional = arg;
      continue;
    } else {
      return usageError("unexpected argument '" + arg + "'");
    }
    const auto v = value("a value");
    if (!v || v->empty()) return usageError(arg + " needs a value");
    *target = *v;
  }

  try {
    if (command == "serve") {
      if (!positional.empty()) return usageError("unexpected argument '" + positional + "'");
      herd::board::HttpSettings http;
      // The addresses and CIDRs are all parsed before the store is opened, so a mistyped option
      // leaves the database untouched.
      if (!parseListen(listen, http.host, http.port)) return usageError("--listen needs ADDR:PORT");
      if (!metricsListen.empty()) {
        // The optional must hold a value before parseListen can write through a reference to it;
        // the 0 is overwritten by the parsed port.
        http.metricsPort = 0;
        if (!parseListen(metricsListen, http.metricsHost, *http.metricsPort))
          return usageError("--metrics-listen needs ADDR:PORT");
      }
      if (!trustProxy.empty()) {
        const auto cidrs = herd::board::parseCidrs(trustProxy);
        if (!cidrs) return usageError("--trust-proxy needs CIDR[,CIDR...], such as 10.0.0.0/8");
        http.proxies = herd::board::TrustedProxies(*cidrs);
      }
      herd::board::StoreOptions options;
      // The same options serve for the read database below, so --pool 20 allows up to 20
      // connections to each of the two.
      options.connections = pool;
      auto store = herd::board::openStore(database, options);
      if (!readDatabase.empty()) {
        // Set only after the primary is open, so it applies to the read database alone. As it is
        // not Migrate, openStore also asks for no SQLite file to be created there.
        options.schema = herd::board::SchemaUse::Current;
        // The split store takes over both, and from here on the rest of the server sees a single
        // store.
        store = herd::board::splitStore(std::move(store),
                                        herd::board::openStore(readDatabase, options));
      }
      herd::board::ApiSettings settings;
      settings.rateLimit = rateLimit;
      const int cores = usableCores();
      // Replay checks scale with the cores this process may use: on 8 cores, 8 run and 32 wait.
      settings.verifyRunning = cores;
      settings.verifyWaiting = 4 * cores;
      http.cores = cores;
      // The store is declared before the Api and so destroyed after it; both live until serveHttp
      // has returned.
      herd::board::Api api(*store, settings);
      return herd::board::serveHttp(api, *store, http);
    }
    if (command == "migrate") {
      if (!positional.empty()) return usageError("unexpected argument '" + positional + "'");
      herd::board::StoreOptions options;
      // A migration gets ten minutes where hide and list get one.
      options.budget = std::chrono::minutes(10);
      // Opening the store is the whole command; what follows only reports the version.
      const auto store = herd::board::openStore(database, options);
      std::cout << "herd-board: the store's schema is at version " << store->schemaVersion()
                << "\n";
      return 0;
    }
    if (command == "submit") {
      if (positional.empty()) return usageError("submit needs a FILE");
      if (submit.server.empty()) return usageError("submit needs --server URL");
      // submitRun reports through its return value, which becomes the exit code.
      submit.file = positional;
      return herd::board::submitRun(submit);
    }
    if (command == "hide") {
      int id = 0;
      // An absent argument is an empty string, which wholeNumber refuses, so it needs no test of
      // its own. The limit is the largest number of nine digits.
      if (!wholeNumber(positional, 999999999, id) || id == 0)
        return usageError("hide needs a RUN id");
      herd::board::StoreOptions options;
      // With Existing, openStore does not ask for a missing SQLite file to be created, so a
      // mistyped --database does not leave a new one behind.
      options.schema = herd::board::SchemaUse::Existing;
      options.budget = std::chrono::seconds(60);
      const auto store = herd::board::openStore(database, options);
      if (!store->hide(id)) {
        std::cerr << "herd-board: no run " << id << "\n";
        return 1;
      }
      std::cout << "run " << id << " hidden\n";
      return 0;
    }
    if (command == "list") {
      if (!positional.empty()) return usageError("unexpected argument '" + positional + "'");
      herd::board::StoreOptions options;
      options.schema = herd::board::SchemaUse::Existing;
      options.budget = std::chrono::seconds(60);
      const auto store = herd::board::openStore(database, options);
      // One run a line, with tabs between the fields: id, board, seconds, creation time, state and
      // name. Hidden runs are marked in the state field.
      for (const auto& run : store->list())
        std::cout << run.id << "\t" << run.board << "\t" << tenthsText(run.tenths) << "\t"
                  << run.created << "\t" << (run.hidden ? "hidden" : "shown") << "\t" << run.name
                  << "\n";
      return 0;
    }
  } catch (const herd::board::StoreError& e) {
    // Store failures in any command end here as one line and exit code 1, without the usage text,
    // since the command line was fine.
    std::cerr << "herd-board: " << e.what() << "\n";
    return 1;
  }
  // Each known command returns inside the try, so only an unknown one gets here, and only after
  // its options have parsed.
  return usageError("unknown command '" + command + "'");
}
