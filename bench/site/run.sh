#!/usr/bin/env bash
# The distribution site under the load of a release day. Starts the site from deploy/'s
# configuration (vsftpd.conf as the update server, nginx-main.conf with nginx.conf for the
# mirrors, the download server and the statistics endpoint) in a private network, mount and
# process namespace, as scripts/demo does, with a signed manifest written by heyu-publish and a
# small package; then tests/support/site_load.py acts as many installers at once, each with a
# loopback address of its own: manifest over FTP (passive), a connect probe to every mirror,
# the package from the first mirror, the report. It raises the number of installers at once
# level by level until the first failure.
# With "socket" as fourth argument, vsftpd is started per connection with a queue of 4096, as
# deploy/vsftpd-heyu.socket has systemd do (here systemd-socket-activate stands in for systemd).
# Usage: bench/site/run.sh <build dir> [seconds per level] [levels, e.g. 500,1000,2000]
#                          [standalone | socket]
# Prints a line per level, then the installers at once held with no failure, the manifests and
# report requests per second at that level, what failed first, and last "site <installers>".
set -euo pipefail
build=${1:?usage: run.sh <build dir> [seconds per level] [levels]}
seconds=${2:-20}
levels=${3:-250,500,1000,1500,2000,2500,3000,4000,6000,8000}
ftp=${4:-standalone}
case "$ftp" in standalone | socket) ;; *) echo "the fourth argument is standalone or socket" >&2; exit 2 ;; esac
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
publish=$build/publish/heyu-publish
[ -x "$publish" ] || { echo "heyu-publish not built in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/heyu-bench-site.XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

namespaces=(--net --mount --pid --fork --kill-child=TERM --mount-proc)
if [ "$(id -u)" -ne 0 ]; then
  namespaces=(--user --map-root-user "${namespaces[@]}")
fi
unshare "${namespaces[@]}" bash "$here/in-namespace" "$work" "$publish" "$seconds" "$levels" "$ftp"
