#!/usr/bin/env bash
# Escape over the running game closes the window on top, and only that one,
# doing what the window's close box (a pop-up's Okay) does: each window of
# the table is opened twice, closed once by Escape and once by its button,
# and both leave the same stack and view. With a pop-up over the map the
# first Escape closes the pop-up and the next one leaves for the main menu;
# a pop-up opened from the news list gives the list back. The road dialog
# has no close box: Escape drops its pending road, and a road begun with one
# click, as its Cancel does, and goes back to the map with the dialog's
# strip. The retirement summary's Escape ends the game as its Okay.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# Name | script lines that open the window (\n between them) | its button.
windows='buy|press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 1|UIF_BuyVehicle::Close
lines|press UIF_Panel 6\nwait 1\npress UIF_PreLineSchedule 1|UIF_LineSchedule::Close
charts|press UIF_Panel 8\nwait 1\npress UIF_PreBilanz 2|UIF_Charts::Close
info|press UIF_Panel 8\nwait 1\npress UIF_PreBilanz 3|UIF_PlayerInfo::Close
balance|press UIF_Panel 8\nwait 1\npress UIF_PreBilanz 1|UIF_Bilanz::Cancel
buildings|press UIF_Panel 7\nwait 1\npress UIF_PreBuildingList 2|UIF_BuildingList::Cancel
news_list|press UIF_Panel 9\nwait 1\npress UIF_PreInfo 1|UIF_NewsList::Cancel
schedule|press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 1|UIF_Schedule::Cancel
load_save|press UIF_Panel 11\nwait 1\npress UIF_AdditionalOptions 1|UIF_LoadSaveDlg::Cancel
minimap_options|press UIF_Panel 11\nwait 1\npress UIF_AdditionalOptions 2|UIF_Minimap::Cancel
options|press UIF_Panel 11\nwait 1\npress UIF_AdditionalOptions 3|UIF_Options::Cancel
sound|press UIF_Panel 11\nwait 1\npress UIF_AdditionalOptions 4|UIF_Sound::Cancel
special_event|news 0 -1 -1 0|UIF_Popup_SpecialEvent::Okay
factory_event|news 2 40 60 0|UIF_Popup_FactoryEvent::Okay
new_vehicle|news 11 -1 -1 9|UIF_Popup_NewVehicle::Okay'

{
    start_game_lines
    printf 'wait 3\npress MiniMap_S_Dlg::Close\nwait 2\n'
    # Escape first: a pop-up's Okay centres the view, which Escape must do
    # from the same view as the button did not yet.
    while IFS='|' read -r name open button; do
        printf '%b\nwait 2\ndump %s/%s_open.json\nkey escape\nwait 3\ndump %s/%s_escape.json\n' \
            "$open" "$work" "$name" "$work" "$name"
        printf 'click 700 300 right\nwait 2\n%b\nwait 2\npress %s\nwait 2\ndump %s/%s_button.json\n' \
            "$open" "$button" "$work" "$name"
        printf 'click 700 300 right\nwait 2\n'
    done <<< "$windows"
    # The road dialog: thirteen tiles pending, Escape, a road begun at 100 46,
    # Escape, then seven laid from 80 46 and confirmed are all that is paid
    # (the begun road would have taken the first of those clicks as its end).
    road='press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    printf "dump %s/road_start.json\n$road" "$work"
    drag 80 46 92 46
    printf "key escape\nwait 3\ndump %s/road_escape.json\n$road" "$work"
    click_tile 100 46
    printf "key escape\nwait 3\n$road"
    drag 80 46 86 46
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\ndump %s/road_built.json\n' "$work"
    printf 'click 700 300 right\nwait 2\n'
    # A pop-up from the news list, then one over the bare map.
    printf 'press UIF_Panel 9\nwait 1\npress UIF_PreInfo 1\nwait 2\npress UIF_NewsList::GoTo\nwait 2\n'
    printf 'dump %s/listed_popup.json\nkey escape\nwait 3\ndump %s/list_back.json\n' "$work" "$work"
    printf 'key escape\nwait 3\ndump %s/list_closed.json\nclick 700 300 right\nwait 2\n' "$work"
    printf 'news 0 -1 -1 0\nwait 2\ndump %s/popup.json\nkey escape\nwait 3\ndump %s/popup_escape.json\n' \
        "$work" "$work"
    printf 'key escape\nwait 3\ndump %s/map_escape.json\nquit\n' "$work"
} > "$work/play.txt"
play_headless "$work/play.txt"

# The retirement summary, on its own: it ends the game.
{
    start_game_lines
    printf 'wait 3\npress UIF_Panel 11\nwait 1\npress UIF_AdditionalOptions 5\nwait 2\npress MessageBox_Dlg 2\n'
    printf 'wait 2\ndump %s/retire_open.json\nkey escape\nwait 3\ndump %s/retire_escape.json\nquit\n' "$work" "$work"
} > "$work/retire.txt"
XDG_DATA_HOME="$work/retire" timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/retire.txt" \
    > "$work/out" 2>&1 || fail "the retirement ended with $?: $(tail -5 "$work/out")"

names=$(cut -d'|' -f1 <<< "$windows" | tr '\n' ' ')
buttons=$(cut -d'|' -f3 <<< "$windows" | tr '\n' ' ')
python3 - "$work" "$names" "$buttons" <<'PY' || fail "Escape did not close the window on top as its button does"
import json, sys
work, names, buttons = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
d = lambda n: json.load(open("%s/%s.json" % (work, n)))
stack = lambda n: d(n)["ingame_stack"]
shown = lambda n: [x["layout"] for x in d(n)["dialogs"] if x["shown"]]
bad = []
for name, button in zip(names, buttons):
    window = button.split("::")[0]
    if stack(name + "_open")[-1] != window:
        bad.append((name, "not open", stack(name + "_open")))
        continue
    escaped, pressed = d(name + "_escape"), d(name + "_button")
    if window in stack(name + "_escape") or window in shown(name + "_escape"):
        bad.append((name, "Escape left it open", stack(name + "_escape")))
    # Only the top window goes, as with the button.
    if escaped["ingame_stack"] != pressed["ingame_stack"] or escaped["view_centre"] != pressed["view_centre"]:
        bad.append((name, "Escape and the button differ", escaped["ingame_stack"], pressed["ingame_stack"],
                    escaped["view_centre"], pressed["view_centre"]))
assert not bad, bad
assert d("factory_event_escape")["view_centre"] == [40, 60], d("factory_event_escape")["view_centre"]

assert stack("road_escape") == ["Idle"], stack("road_escape")
assert not d("road_escape")["status_text"], d("road_escape")["status_text"]
paid = d("road_start")["money"] - d("road_built")["money"]
assert 7 * 250 <= paid < 7 * 450, paid

# The list's newest item: the new model's news.
popup = "UIF_Popup_NewVehicle"
assert stack("listed_popup") == ["Idle", "UIF_PreInfo", popup], stack("listed_popup")
assert stack("list_back")[-1] == "UIF_NewsList" and popup not in stack("list_back"), stack("list_back")
assert stack("list_closed") == ["Idle", "UIF_PreInfo"], stack("list_closed")
assert stack("popup") == ["Idle", "UIF_Popup_SpecialEvent"], stack("popup")
assert stack("popup_escape") == ["Idle"], stack("popup_escape")
assert "FE_Main" in shown("map_escape") and "FE_Main" not in shown("popup_escape"), shown("map_escape")

assert stack("retire_open")[-1] == "UIF_Retire", stack("retire_open")
assert stack("retire_escape") == ["Idle", "FE_Main"], stack("retire_escape")
PY
finish
