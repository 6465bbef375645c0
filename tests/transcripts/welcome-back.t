# a caller stored by an earlier run is found and welcomed back by name
door: alice.txt
before: yq
keys: n
