#!/usr/bin/env bash
# bench/web_budgets.sh: the web page's budgets (bench/web_budgets.js) in headless Chromium, for
# the page that `make web` built into build-web/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site="$here/../build-web"
if [ ! -f "$site/tumbo.wasm" ]; then
  echo "no web page in build-web (make web)"
  exit 0
fi
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} node "$here/web_budgets.js" "$(cd "$site" && pwd)"
