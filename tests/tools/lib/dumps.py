"""Reads the dumps (`dump FILE.json` in an input script) that a window
check wrote into the folder its first argument names: a dump by name, and
the in-game stack of windows it shows."""
import json
import sys


def dump(name):
    """The dump `name`.json of the folder."""
    with open("%s/%s.json" % (sys.argv[1], name)) as f:
        return json.load(f)


def stack(name):
    """The in-game windows of the dump, from the bottom up."""
    return dump(name)["ingame_stack"]


def own_company(name):
    """The dump's first company: the player's own in a game started alone."""
    return dump(name)["companies"][0]


def own_vehicles(name):
    """The vehicles of the dump's list that the first company owns."""
    return [v for v in dump(name)["vehicle_list"] if v["owner"] == 0]
