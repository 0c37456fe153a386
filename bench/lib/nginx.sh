# Sourced by the benchmark scripts: nginx as the production HTTP server on loopback.
# write_nginx_conf <work folder> <port> [extra lines for the server block]
# writes <work>/nginx.conf serving <work>/www on 127.0.0.1:<port>, everything it keeps in <work>.
write_nginx_conf() {
  local work=$1 port=$2 extra=${3:-}
  # As root, nginx would hand its workers to "nobody", who cannot read our private folder.
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user $(id -un) $(id -gn);"
  cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/tmp-body;
  proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fastcgi;
  uwsgi_temp_path $work/tmp-uwsgi;
  scgi_temp_path $work/tmp-scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    $extra
  }
}
CONF
}

# A loopback port free right now; nginx binds it a moment later.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_nginx <work folder> <url>
# starts nginx on <work>/nginx.conf in the background (its pid in nginx_pid) and waits until <url>
# answers.
start_nginx() {
  local work=$1 url=$2
  "$(command -v nginx || echo /usr/sbin/nginx)" -p "$work" -e "$work/logs/error.log" -c "$work/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 -r 0-0 "$url" && break
    sleep 0.1
  done
}
