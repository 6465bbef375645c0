# input that ends at the door choice ends the run there
door: alice.txt
keys: ywnnS
