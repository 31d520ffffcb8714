#!/bin/sh
# dunst's context menu in the tests: picks the line naming what the test
# wrote to $KLAXOR_TEST_TMP/menu-choice (e.g. "[7,suspend]").
choice=$(cat "$KLAXOR_TEST_TMP/menu-choice" 2>/dev/null) || exit 1
grep -F -m1 -- "$choice"
