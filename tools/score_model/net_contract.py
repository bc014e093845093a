"""The score network's contract with the reader: the input and output layer names and the input
size. Kept apart from the network itself so that the test networks are written without torch."""
INPUT_NAME = "input"
OUTPUT_NAME = "MobilenetV1/Predictions/Reshape_1"
SIZE = 224
