# input that ends without Q ends the run at the prompt, nothing more shown
door: alice.txt
keys: ynu
