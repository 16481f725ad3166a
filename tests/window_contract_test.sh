#!/usr/bin/env bash
# The waits' contract in the real window under Xvfb: the same table of cases as on the scripted
# host (tests/contract), with keys typed through the X server and the quit sent as a signal.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool
contract="$build/tests/window_contract"
[ -x "$contract" ] || fail "$contract has not been built"

start_xvfb
dir=$(fresh_game_dir contract)
game_binary=$contract start_game "$dir" SDL_AUDIODRIVER=dummy
until grep -q "^contract: window open" "$dir/stdout"; do
    kill -0 "$game_pid" 2>/dev/null || fail "the contract ended early: $(cat "$dir/stdout" "$dir/stderr")"
    sleep 0.05
done
keys space # go ahead: the window has the keyboard
wait_for_game_end 60
cat "$dir/stdout"
[ "$game_status" = 0 ] || fail "the contract ended with status $game_status: $(cat "$dir/stderr")"
grep -q "^contract: all passed$" "$dir/stdout" || fail "a case of the contract failed in the window"
echo "window contract: all checks passed"
