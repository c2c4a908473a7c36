"""A board past one machine, made of real parts on one machine: network namespaces on a bridge
of their own, with nginx as the balancer (dist/nginx/ as a host installs it), three herd-board
servers, a PostgreSQL 15 primary and its streaming replica, each in its own namespace with its
own address, and a namespace for the clients, in which this process itself runs.

The bridge lives in a namespace of its own too, so nothing of this touches the machine's own
network, and the addresses (those of dist/nginx/herd-upstream.conf) cannot clash with another
run's: only the namespaces' names are global, and they carry this process's id."""
import ctypes
import http.client
import json
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

PG_BIN = "/usr/lib/postgresql/15/bin"
SOURCE = os.path.dirname(os.path.abspath(__file__))
DIST = os.path.join(SOURCE, "..", "..", "dist", "nginx")
PREFIX = "herdc"  # every namespace of a run: herdc<pid>-<host>

BALANCER = "10.0.0.2"
SERVERS = ["10.0.0.11", "10.0.0.12", "10.0.0.13"]
PRIMARY = "10.0.0.21"
REPLICA = "10.0.0.22"
CLIENTS = ["10.0.0.101", "10.0.0.102", "10.0.0.103", "10.0.0.104"]
PORT = 8080


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(argv, timeout=60, ok=True):
    r = subprocess.run(argv, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
    if ok and r.returncode != 0:
        raise Failure("%s: exit %d: %s %s" % (" ".join(argv), r.returncode, r.stdout.decode(errors="replace")[-2000:],
                                            r.stderr.decode(errors="replace")[-2000:]))
    return r


def remove_stale():
    """Namespaces left by an earlier run whose process is gone (one killed outright, where its
    own cleanup could not run)."""
    try:
        names = os.listdir("/run/netns")
    except OSError:
        return
    for name in names:
        m = re.match(r"%s(\d+)-" % PREFIX, name)
        if m and not os.path.exists("/proc/%s" % m.group(1)):
            for pid in run(["ip", "netns", "pids", name], ok=False).stdout.split():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (OSError, ValueError):
                    pass
            run(["ip", "netns", "del", name], ok=False)


def enter(ns):
    """Moves this process (its calling thread, before any other starts) into a namespace."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open("/run/netns/" + ns, os.O_RDONLY)
    try:
        if libc.setns(fd, 0x40000000) != 0:  # CLONE_NEWNET
            raise Failure("setns %s: %s" % (ns, os.strerror(ctypes.get_errno())))
    finally:
        os.close(fd)


class Postgres:
    """A PostgreSQL 15 cluster in a folder of the run's, run by `nobody` in its namespace,
    listening on its address and on a Unix socket in its folder (which the test's own queries
    use, from any namespace)."""

    def __init__(self, net, name, address, work, primary=None):
        self.net, self.ns, self.address = net, net.ns(name), address
        self.dir = os.path.join(work, name)
        os.mkdir(self.dir)
        nobody = pwd.getpwnam("nobody")
        os.chown(self.dir, nobody.pw_uid, nobody.pw_gid)
        self.data = os.path.join(self.dir, "data")
        self.log = os.path.join(self.dir, "log")
        if primary is None:
            self._as_nobody(["initdb", "-D", self.data, "-U", "herd", "-A", "trust", "--no-sync",
                             "-E", "UTF8", "--locale=C"])
            with open(os.path.join(self.data, "pg_hba.conf"), "a") as f:
                f.write("host all all 10.0.0.0/24 trust\nhost replication all 10.0.0.0/24 trust\n")
        else:
            self._as_nobody(["pg_basebackup", "-h", primary.address, "-U", "herd", "-D", self.data,
                             "-R", "-X", "stream", "-c", "fast"], timeout=180)
        with open(os.path.join(self.data, "postgresql.conf"), "a") as f:
            f.write("listen_addresses = '%s'\nunix_socket_directories = '%s'\n"
                    "max_connections = 200\nlog_statement = 'ddl'\n"
                    "log_line_prefix = '%%m [%%p] '\n" % (address, self.dir))
        self.start()
        self.url = "postgresql://herd@%s:5432/postgres" % address

    def _as_nobody(self, argv, timeout=120):
        return run(["ip", "netns", "exec", self.ns, "runuser", "-u", "nobody", "--",
                    os.path.join(PG_BIN, argv[0])] + argv[1:], timeout=timeout)

    def start(self):
        try:
            self._as_nobody(["pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", "120", "start"],
                            timeout=150)
        except Failure as e:
            raise Failure("%s\nits log:\n%s" % (e, self.log_text()[-3000:]))

    def stop(self, mode="fast"):
        self._as_nobody(["pg_ctl", "-D", self.data, "-m", mode, "-w", "stop"], timeout=150)

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def query(self, sql):
        """The rows of one query, over the Unix socket, as lists of text."""
        r = run(["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-h", self.dir, "-U", "herd", "-d",
                 "postgres", "-v", "ON_ERROR_STOP=1", "-c", sql], timeout=60)
        return [line.split("\t") for line in r.stdout.decode().splitlines() if line]


class Server:
    """One `herd-board serve` in its namespace, its standard error in a file."""

    def __init__(self, net, index, args, work):
        self.net, self.index = net, index
        self.ns = net.ns("s%d" % (index + 1))
        self.address = SERVERS[index]
        self.args = args
        self.log = os.path.join(work, "server%d.log" % (index + 1))
        self.proc = None

    def start(self):
        err = open(self.log, "ab")
        self.proc = subprocess.Popen(
            ["ip", "netns", "exec", self.ns, self.net.board, "serve", "--listen",
             "%s:%d" % (self.address, PORT)] + self.args,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err)
        err.close()
        self.net.procs.append(self.proc)
        return self

    def wait_ready(self, timeout=60):
        line = self.proc.stdout.readline().decode()
        if not line.startswith("herd-board: listening on"):
            self.proc.wait(timeout=timeout)
            raise Failure("server %d did not start: %r; its log: %s" % (
                self.index + 1, line, self.log_text()[-2000:]))

    def kill(self, sig=signal.SIGKILL):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            self.proc.wait(timeout=60)
        if self.proc:
            self.proc.stdout.close()

    def log_text(self):
        with open(self.log, errors="replace") as f:
            return f.read()


class Nginx:
    """Debian's nginx in the balancer's namespace, running dist/nginx/herd.conf and
    herd-upstream.conf as they are but for the three folders a host puts elsewhere (the site,
    the cache and where the server list is), under a main file of the test's own in place of
    Debian's /etc/nginx/nginx.conf (which loads the modules, brotli's among them, the same way)."""

    PATHS = {"/var/www/herd": "site", "/var/cache/nginx/herd-board": "cache",
             "/etc/nginx/herd-upstream.conf": "herd-upstream.conf"}

    def __init__(self, net, work, site):
        self.net = net
        self.dir = os.path.join(work, "nginx")
        os.mkdir(self.dir)
        os.chmod(self.dir, 0o755)
        shutil.copy(os.path.join(DIST, "herd-upstream.conf"), self.dir)
        with open(os.path.join(DIST, "herd.conf")) as f:
            conf = f.read()
        for path, name in self.PATHS.items():
            check(path in conf, "dist/nginx/herd.conf no longer names %s" % path)
            conf = conf.replace(path, site if name == "site" else os.path.join(self.dir, name))
        with open(os.path.join(self.dir, "herd.conf"), "w") as f:
            f.write(conf)
        self.access_log = os.path.join(self.dir, "access.log")
        self.error_log = os.path.join(self.dir, "error.log")
        user = "user nobody nogroup;\n" if os.geteuid() == 0 else ""
        temp = os.path.join(self.dir, "temp")
        os.mkdir(temp)
        os.chmod(temp, 0o777)
        with open(os.path.join(self.dir, "nginx.conf"), "w") as f:
            f.write(f"""{user}worker_processes 2;
pid {self.dir}/nginx.pid;
error_log {self.error_log} warn;
include /etc/nginx/modules-enabled/*.conf;
events {{ worker_connections 2048; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    sendfile on;
    log_format herd '$msec $remote_addr "$request" $status up=$upstream_addr '
                    'upstatus=$upstream_status cache=$upstream_cache_status t=$request_time';
    access_log {self.access_log} herd;
    client_body_temp_path {temp}/body;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
    include {self.dir}/herd.conf;
}}
""")
        conf_file = os.path.join(self.dir, "nginx.conf")
        run(["ip", "netns", "exec", net.ns("lb"), "nginx", "-t", "-c", conf_file])
        self.proc = subprocess.Popen(["ip", "netns", "exec", net.ns("lb"), "nginx", "-c", conf_file,
                                      "-g", "daemon off;"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        net.procs.append(self.proc)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection((BALANCER, 80), timeout=1).close()
                return
            except OSError:
                check(time.monotonic() < deadline and self.proc.poll() is None,
                      "nginx did not start: %s" % open(self.error_log).read()[-2000:])
                time.sleep(0.1)

    def log_lines(self):
        with open(self.access_log, errors="replace") as f:
            return f.read().splitlines()


class Network:
    HOSTS = {"lb": BALANCER, "s1": SERVERS[0], "s2": SERVERS[1], "s3": SERVERS[2],
             "pg1": PRIMARY, "pg2": REPLICA}

    DATABASES = ("pg1", "pg2")

    def __init__(self, board, db_delay=None, work=None):
        """db_delay: (milliseconds, their spread) each way between the databases and the rest,
        through vde_switch and wirefilter (the kernel here may lack netem); work holds their
        sockets."""
        self.board = board
        self.tag = "%s%d" % (PREFIX, os.getpid())
        self.made = []
        self.procs = []
        self.db_delay = db_delay
        self.work = work

    def ns(self, host):
        return "%s-%s" % (self.tag, host)

    def make(self):
        if os.geteuid() != 0:
            raise Skip("network namespaces need root (CI runs the suite as root)")
        for tool in ("ip", "nft", "nginx", "runuser", os.path.join(PG_BIN, "initdb")):
            if not shutil.which(tool):
                raise Skip("%s is missing: scripts/install-deps.sh cluster installs it" % tool)
        remove_stale()
        probe = run(["ip", "netns", "add", self.ns("sw")], ok=False)
        if probe.returncode != 0:
            raise Skip("cannot make a network namespace here: %s" % probe.stderr.decode().strip())
        self.made.append(self.ns("sw"))
        sw = self.ns("sw")
        for bridge in ("br0", "br1") if self.db_delay else ("br0",):
            run(["ip", "-n", sw, "link", "add", bridge, "type", "bridge"])
            run(["ip", "-n", sw, "link", "set", bridge, "up"])
        if self.db_delay:
            self._delay_line(sw)
        hosts = dict(self.HOSTS)
        hosts["cl"] = CLIENTS
        for host, addresses in hosts.items():
            ns = self.ns(host)
            run(["ip", "netns", "add", ns])
            self.made.append(ns)
            run(["ip", "-n", sw, "link", "add", "p-" + host, "type", "veth", "peer", "name", "eth0",
                 "netns", ns])
            bridge = "br1" if self.db_delay and host in self.DATABASES else "br0"
            run(["ip", "-n", sw, "link", "set", "p-" + host, "master", bridge, "up"])
            for a in addresses if isinstance(addresses, list) else [addresses]:
                run(["ip", "-n", ns, "addr", "add", a + "/24", "dev", "eth0"])
            run(["ip", "-n", ns, "link", "set", "eth0", "up"])
            run(["ip", "-n", ns, "link", "set", "lo", "up"])
        enter(self.ns("cl"))

    def _delay_line(self, sw):
        """br0 and br1 joined through two VDE switches, each on a tap in its bridge, and a
        wirefilter between them that holds every frame for the delay, both ways."""
        for tool in ("vde_switch", "wirefilter"):
            if not shutil.which(tool):
                raise Skip("%s is missing: scripts/install-deps.sh cluster-bench installs it" % tool)
        ms, spread = self.db_delay
        socks = [os.path.join(self.work, "vde-" + side) for side in ("a", "b")]
        for sock, tap in zip(socks, ("vde-a", "vde-b")):
            run(["ip", "netns", "exec", sw, "vde_switch", "-s", sock, "-t", tap, "-d",
                 "-p", sock + ".pid"])
        run(["ip", "netns", "exec", sw, "wirefilter", "-v", "%s:%s" % tuple(socks),
             "-d", "%g+%g" % (ms, spread), "--daemon", "--pidfile", socks[0] + ".wirefilter.pid"])
        for tap, bridge in (("vde-a", "br0"), ("vde-b", "br1")):
            run(["ip", "-n", sw, "link", "set", tap, "master", bridge, "up"])

    def partition(self, host, addresses):
        """Drops every packet between a host and the addresses, both ways, silently (no reset,
        no unreachable): what a cut cable or a lost route looks like to TCP."""
        rules = "table inet herd_partition {\n chain out { type filter hook output priority 0; %s }\n" \
                " chain in { type filter hook input priority 0; %s }\n}\n" % (
                    " ".join("ip daddr %s drop;" % a for a in addresses),
                    " ".join("ip saddr %s drop;" % a for a in addresses))
        p = subprocess.run(["ip", "netns", "exec", self.ns(host), "nft", "-f", "-"],
                           input=rules.encode(), capture_output=True, timeout=30)
        check(p.returncode == 0, "nft: %s" % p.stderr.decode())

    def heal(self, host):
        run(["ip", "netns", "exec", self.ns(host), "nft", "delete", "table", "inet", "herd_partition"])

    def remove(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
        for ns in self.made:
            for pid in run(["ip", "netns", "pids", ns], ok=False).stdout.split():
                if int(pid) == os.getpid():  # this process is the clients' host
                    continue
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (OSError, ValueError):
                    pass
        for p in self.procs:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        for ns in reversed(self.made):
            run(["ip", "netns", "del", ns], ok=False)
        self.made = []


def request(host, path, method="GET", body=None, headers=None, source=CLIENTS[0], port=80, timeout=15):
    """(status, headers, body, seconds) of one request on a new connection."""
    conn = http.client.HTTPConnection(host, port, timeout=timeout, source_address=(source, 0))
    start = time.monotonic()
    try:
        data = json.dumps(body).encode() if isinstance(body, dict) else body
        hdrs = dict(headers or {})
        if data is not None:
            hdrs.setdefault("Content-Type", "application/json")
        conn.request(method, path, body=data, headers=hdrs)
        r = conn.getresponse()
        payload = r.read()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, payload, time.monotonic() - start
    finally:
        conn.close()


def work_dir():
    work = tempfile.mkdtemp(prefix="herd-cluster-")
    os.chmod(work, 0o755)
    return work
