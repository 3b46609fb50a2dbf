declare module 'virtual:quillhaven-notices' {
  const text: string;
  export default text;
}
