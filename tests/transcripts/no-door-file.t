# no chain.txt: the notice before the banner, no clearing, an empty name in the greeting
door: none
keys: \rq
