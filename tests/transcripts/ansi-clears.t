# a caller with ANSI gets the screen cleared before the banner
door: ansi.txt
keys: y?Q
