#!/usr/bin/env bash
# Serves the files of DIR on 127.0.0.1:PORT with nginx in the foreground, as one process, with
# its configuration, logs and temporary folders in a folder of its own inside DIR.
# Usage: nginx-serve.sh DIR PORT
set -euo pipefail
dir=$(cd "$1" && pwd)
port=$2
conf=$(mktemp -d "$dir/.nginx.XXXXXX")
cat > "$conf/nginx.conf" <<EOF
daemon off;
master_process off;
pid $conf/nginx.pid;
error_log $conf/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $conf/body;
  proxy_temp_path $conf/proxy;
  fastcgi_temp_path $conf/fastcgi;
  uwsgi_temp_path $conf/uwsgi;
  scgi_temp_path $conf/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $dir;
  }
}
EOF
exec /usr/sbin/nginx -e "$conf/error.log" -p "$conf" -c "$conf/nginx.conf"
